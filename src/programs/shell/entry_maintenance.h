// Adding, changing and deleting one entry of the menu from the main menu.
#pragma once

// Edits entry k (1 to 16), saves the menu file and leaves the main loop's
// choice at 0.
void Maintain_Entry(int k);
