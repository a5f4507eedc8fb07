# Fails when a file includes from a layer above its own:
#   core folders: no Qt header, no Tesseract, nothing from decode/, render/, ocr/, app/ or cli/;
#   decode/, render/, ocr/ and cli/: no widget header, nothing from app/;
#   ocr/: nothing from decode/, render/ or cli/ either (it reads a picture buffer it is given);
#   render/: nothing from decode/ or cli/ either (it draws results, whoever read the picture);
#   inside the core, base < colour < sampling < legend < geometry, output < settings
#   < setup (the set-up pipeline): a folder includes only from the folders before it
#   (geometry and output not from each other).
# Run as: cmake -DSRC=<src folder> -P layer_check.cmake
set(core_folders base colour sampling legend geometry output settings setup)
set(violations "")

function(check_folder folder pattern what)
  file(GLOB_RECURSE files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "${pattern}")
        file(RELATIVE_PATH rel "${SRC}" "${f}")
        set(violations "${violations}\n  ${rel}: ${line} (${what})" PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
endfunction()

foreach(folder IN LISTS core_folders)
  check_folder(${folder} "[<\"](Q[A-Za-z]|Qt[A-Za-z]*/|qt|tesseract/|decode/|render/|ocr/|app/|cli/)" "the core uses no Qt and no layer above it")
endforeach()
foreach(folder decode render ocr cli)
  check_folder(${folder}
    "[<\"](QtWidgets/|QApplication|QWidget|QDialog|QMainWindow|QLabel|QPushButton|QMessageBox|app/)"
    "no widgets below the window")
endforeach()

check_folder(base "[<\"](colour|sampling|legend|geometry|output|settings|setup)/" "the base of the core uses nothing above it")
check_folder(colour "[<\"](sampling|legend|geometry|output|settings|setup)/" "the colour conversions use only the base")
check_folder(sampling "[<\"](legend|geometry|output|settings|setup)/" "the sampling uses no legend, map finding, run, settings or set-up")
check_folder(legend "[<\"](geometry|output|settings|setup)/" "the legend's reading uses no map finding, run, settings or set-up")
check_folder(geometry "[<\"](output|settings|setup)/" "the picture's geometry uses no run, settings or set-up")
check_folder(output "[<\"](geometry|settings|setup)/" "the run uses no map finding, settings or set-up")
check_folder(settings "[<\"](geometry|setup)/" "the settings use no map finding or set-up")

check_folder(render "[<\"](decode/|cli/)" "the result pictures need no decoder and no command line")
check_folder(ocr "[<\"](decode/|render/|cli/)" "the reading of the legend's numbers needs no decoder, no result pictures, no command line")

if(violations)
  message(FATAL_ERROR "Layer violations:${violations}")
endif()
message(STATUS "Layers hold")
