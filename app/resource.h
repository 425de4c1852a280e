#pragma once

// The program's icon comes first, so Explorer shows it for the file.
#define IDI_TOLVANE 1
#define IDB_GO_ARROW 101
