#include "toolkit/menu.h"

void Menu_Defaults(Menu_Record& menu) { menu = Menu_Record{}; }
void Run_Menu(const Menu_Record&, bool, std::int16_t&, std::int16_t& code) { code = 1; }
