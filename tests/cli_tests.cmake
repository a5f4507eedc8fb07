# The command-line tool run as a process on the pictures and golden files in data/.
# Its tests share the process helpers of cli_process.h.
add_library(zs_cli_process STATIC cli_process.h cli_process.cpp)
target_link_libraries(zs_cli_process PUBLIC GTest::gtest PRIVATE zendrasolt_warnings)
target_compile_definitions(zs_cli_process PUBLIC ZS_CLI_PATH="$<TARGET_FILE:zendrasolt-cli>"
                           ZS_TEST_DATA_DIR="${ZS_TEST_DATA_DIR}")

function(zs_cli_test name)
  zs_core_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zs_cli_process)
  add_dependencies(${name} zendrasolt-cli)
endfunction()

zs_cli_test(test_cli test_cli.cpp)
target_link_libraries(test_cli PRIVATE Qt6::Gui)  # the previews compared as pixels

# The matching flags and the quality file.
zs_cli_test(test_cli_matching test_cli_matching.cpp)

# The note on the pixels far from every scale colour.
zs_cli_test(test_cli_far_pixels test_cli_far_pixels.cpp)

# A batch spread by GNU parallel, as the README shows it.
add_test(NAME ParallelBatch COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/parallel_batch.sh $<TARGET_FILE:zendrasolt-cli>
         ${ZS_TEST_DATA_DIR})
set_tests_properties(ParallelBatch PROPERTIES SKIP_RETURN_CODE 77)

# Damaged pictures and configuration files too large, refused.
zs_cli_test(test_cli_refusals test_cli_refusals.cpp)

# Configuration values that do not read: warnings and refusals.
zs_cli_test(test_cli_config test_cli_config.cpp)

# --field auto, --pick-legend auto and --print-field on generated maps.
zs_cli_test(test_cli_find_map test_cli_find_map.cpp)
target_link_libraries(test_cli_find_map PRIVATE zendrasolt_decode)

# The files of a batch as one set, what is not a regular file, signals during a
# wait, the umask and standard error in a concurrent batch.
zs_cli_test(test_cli_outputs test_cli_outputs.cpp)

# --read-legend-values on maps with number labels, and where its module may come from.
add_library(zs_planted_module MODULE planted_module.cpp)
zs_cli_test(test_cli_legend_values test_cli_legend_values.cpp)
add_dependencies(test_cli_legend_values zs_planted_module)
target_compile_definitions(test_cli_legend_values PRIVATE ZS_TESS_MODULE_PATH="$<TARGET_FILE:zendrasolt_tesseract>"
                           ZS_PLANTED_MODULE_PATH="$<TARGET_FILE:zs_planted_module>")

# --read-axes on generated maps with known axes.
zs_cli_test(test_cli_axes test_cli_axes.cpp)
