#include "programs/editors/show_directory.h"

#include "programs/menu/loop_state.h"
#include "toolkit/toolkit.h"

void Show_Directory() {
  Pick_File_Settings& settings = Pick_Settings();
  settings.top_row = 1;
  settings.name_columns = 5;
  settings.list_rows = 10;
  settings.details = false;
  // The picked name is of no use here: the screen only shows the directory.
  Pick_File("", Loop().directory_mask.View(), "");
}
