/*
 * Checks a batch's file names against each other, against its inputs and against the file system,
 * using only stat and access, so nothing is created or changed on disk. CheckOutputs flattens the
 * outputs into one list, then passes over it three times, and the first problem found is thrown.
 * Files are compared through the text of KeyOf, while messages quote the names as they were given.
 */
#include "cli/OutputPlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "output/ResultFile.h"
#include "settings/ConfigFile.h"

namespace zs::cli {

namespace {

struct FileId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FileId&) const = default;
};

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link yields its target's identity; a dangling link counts as no file.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The key two names of one file share: the file's identity when it exists (a link
// and its target, two spellings of a path), else the absolute, normalised name.
std::string KeyOf(const std::string& path) {
  // An inode number is unique only within its device, so the key holds both.
  if (const auto id = IdOf(path)) return "id:" + std::to_string(id->dev) + ":" + std::to_string(id->ino);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return "name:" + (error ? path : absolute.lexically_normal().string());
}

// Lowers the first letter only, so that "Permission denied" can follow a colon in a message.
std::string Lower(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// "a.png" gives ".", "/a.png" gives "/", and "out/a.png" gives "out".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why `path` cannot be made or replaced, as the system says it, or an empty text.
std::string PlaceProblem(const std::string& path) {
  struct stat st {};
  // A failed stat is no problem here: the file may be new, and its directory is judged next.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a directory";
  const std::string dir = DirectoryOf(path);
  if (::stat(dir.c_str(), &st) != 0)
    return errno == ENOENT ? "no such directory \"" + dir + "\"" : Lower(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return "\"" + dir + "\" is not a directory";
  // Making or replacing a directory entry needs write and search permission on the directory,
  // whatever the file's own mode.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return Lower(std::strerror(errno));
  return {};
}

struct Planned {
  std::string path;
  std::string what;  // "the result", "the quality file", "the preview"
  // Points into the caller's outputs, which must not be resized while the list is in use.
  const std::string* picture;
};

}  // namespace

void CheckPicturesApart(const CliOptions& options) {
  std::map<std::string, const std::string*> pictures;
  for (const std::string& picture : options.pictures)
    if (const auto [it, inserted] = pictures.emplace(KeyOf(picture), &picture); !inserted)
      throw UsageError("\"" + *it->second + "\" and \"" + picture + "\" are the same picture, given twice");
}

std::vector<std::string> CheckOutputs(const CliOptions& options, std::vector<PictureOutputs>& outputs) {
  std::vector<std::string> notes;
  std::vector<Planned> files;
  for (PictureOutputs& o : outputs) {
    const bool inPlace = IsWrittenInPlace(o.result);
    if (inPlace && !o.quality.empty()) {
      notes.push_back("no quality file beside \"" + o.result + "\": it is not a regular file");
      // Changes the caller's entry, so the name is gone after the return too.
      o.quality.clear();
    }
    // In-place results stay off the list, so several pictures may share "-".
    if (!inPlace) files.push_back({o.result, "the result", &o.picture});
    if (!o.quality.empty()) files.push_back({o.quality, "the quality file", &o.picture});
    if (!o.preview.empty() && !IsWrittenInPlace(o.preview))
      files.push_back({o.preview, "the preview", &o.picture});
  }
  // One picture's preview directory holds every NAME.preview.png: the same file
  // twice only for the same picture named twice, which writes it twice in turn.
  std::map<std::string, const Planned*> seen;
  // The map points into `files`, so the list must be complete before this loop.
  for (const Planned& f : files) {
    const auto [it, inserted] = seen.emplace(KeyOf(f.path), &f);
    if (inserted) continue;
    const Planned& first = *it->second;
    if (*first.picture != *f.picture)
      throw UsageError("\"" + *f.picture + "\" and \"" + *first.picture + "\" would both be written to \"" +
                       f.path + "\"");
    if (first.what != f.what)
      throw UsageError(first.what + " and " + f.what + " of \"" + *f.picture + "\" would both be \"" +
                       f.path + "\"");
  }
  // emplace keeps the first entry: a configuration file that is also a picture is reported as the
  // picture.
  std::map<std::string, std::string> inputs;  // key -> what it is
  for (const std::string& picture : options.pictures)
    if (IdOf(picture)) inputs.emplace(KeyOf(picture), "the picture \"" + picture + "\"");
  const std::string config = options.config.value_or(kConfigFileName);
  if (IdOf(config)) inputs.emplace(KeyOf(config), "the configuration file");
  for (const Planned& f : files)
    if (const auto it = inputs.find(KeyOf(f.path)); it != inputs.end())
      throw UsageError(f.what + " \"" + f.path + "\" would replace " + it->second);
  for (const Planned& f : files)
    if (const std::string problem = PlaceProblem(f.path); !problem.empty())
      throw UsageError("cannot write " + f.what + " \"" + f.path + "\": " + problem);
  return notes;
}

}  // namespace zs::cli
