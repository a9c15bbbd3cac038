// Identifiers of the game's Windows resources (marovane.rc.in).
#pragma once

#define IDI_MAROVANE 1
#define IDB_MAKER 101
#define IDB_TITLE 102
