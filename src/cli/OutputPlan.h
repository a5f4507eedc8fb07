#pragma once
// Every file a batch will write (results, quality files, previews), checked as one
// set before any picture runs.
#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace zs::cli {

// One picture's files; an empty name: none.
struct PictureOutputs {
  std::string picture;
  std::string result;   // "-": standard output
  std::string quality;  // beside a result that is a regular file only
  std::string preview;
};

// Throws UsageError when a picture is given twice: the same name, another spelling
// of it, or a link to it (one file: the same device and inode). Called first, before
// any directory is made, since the picture would be written twice.
void CheckPicturesApart(const CliOptions& options);

// Drops the quality files of results that are written in place (standard output,
// a device, a named pipe, a descriptor of the process), returning a note for each
// ("no quality file beside ..."). Then checks the set, and throws UsageError (exit
// status 2, before any picture runs) when:
//  - two pictures would write one file (a result, a quality file or a preview of one
//    the name of another's), except results written in place, in turn;
//  - a file would replace a picture of the batch or the configuration file;
//  - a file cannot be made where it is to go: a missing directory, one without
//    write permission, a directory in the file's place; the system's reason given.
// Whether a file exists (and --force) is left to each picture's run, as before.
std::vector<std::string> CheckOutputs(const CliOptions& options, std::vector<PictureOutputs>& outputs);

}  // namespace zs::cli
