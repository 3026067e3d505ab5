// What the host process starts with: its environment and its working
// directory, and the check that a host folder is there.
#pragma once
#include <string>
#include <vector>

namespace host {

std::vector<std::string> Environment();   // NAME=value, as the process has them
std::string Working_Directory();          // "/" when it cannot be told
// Takes NAME out of the environment, so the programs started later lack it.
void Drop_Variable(const char* name);
bool Is_Folder(const std::string& path);

}  // namespace host
