// A private temporary folder for one piece of work that hands files to
// another program (a configuration, a batch file, the results it leaves),
// removed with everything in it when the work is done.
#pragma once
#include <string>

namespace host {

class Scratch_Folder {
 public:
  Scratch_Folder() = default;
  Scratch_Folder(const Scratch_Folder&) = delete;
  Scratch_Folder& operator=(const Scratch_Folder&) = delete;
  // The folder goes with everything in it, whatever the work left there.
  ~Scratch_Folder();

  // Makes a fresh folder `prefix` + six random characters in TMPDIR (in
  // /tmp when TMPDIR is unset or empty), open to its owner alone, so that no
  // one else can put files into it or read them. False when it cannot be made.
  bool Make(const std::string& prefix);

  // The folder's host path; "" until Make succeeds.
  const std::string& Path() const { return path_; }

  // Files and folders by a name relative to the folder ("io/RUN.BAT"). A
  // file is written or read whole: these are small files.
  bool Make_Folder(const std::string& name) const;
  bool Write_File(const std::string& name, const std::string& text) const;
  std::string Read_File(const std::string& name) const;  // "" when it is missing or unreadable

 private:
  std::string path_;
};

// A file another program's scratch folder holds, named by its full path (a
// child hands its results back this way): written whole, false on failure.
bool Write_Handed_File(const std::string& path, const std::string& text);

}  // namespace host
