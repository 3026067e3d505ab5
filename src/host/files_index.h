// The folder index: each folder's host names with their DOS names, kept
// between look-ups. The file layer updates it itself for the names it
// creates, renames and removes; a change made by anyone else shows in the
// folder's times, and the folder is read again.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace host::files {

// Finds `typed` in the folder `dir` by DOS name, else as a host name without
// regard to case (the exact host name is the caller's to try first).
// `dir_status`, when given, is the folder's status as the caller just read it.
bool Index_Find(int dir, const std::string& typed, std::string& host, const struct stat* dir_status = nullptr);
// The DOS name of the host name `host` in the folder `dir` ("" when it is
// not there).
std::string Index_Dos_Name(int dir, const std::string& host);

struct Index_Name {
  std::string host, dos;
};
// The names of the folder ("." and ".." left out) whose DOS names `keep`
// takes, in no order.
bool Index_Names(int dir, const std::function<bool(const std::string& dos)>& keep, std::vector<Index_Name>& out);

// The file layer's own changes to a folder: Before_Change while the folder
// is as the index has it, After_Change once the change is made.
struct Change_Ticket {
  bool tracked = false;
  dev_t dev = 0;
  ino_t ino = 0;
};
// `dir_status`, when given, is the folder's status as the caller just read it.
Change_Ticket Before_Change(int dir, const struct stat* dir_status = nullptr);
void After_Added(const Change_Ticket& t, int dir, const std::string& host);
void After_Removed(const Change_Ticket& t, int dir, const std::string& host);
// `from` renamed to `to` within the folder (`to` replaced if it was there).
void After_Renamed(const Change_Ticket& t, int dir, const std::string& from, const std::string& to);

}  // namespace host::files
