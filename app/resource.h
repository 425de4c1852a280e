#pragma once

// The program's icon comes first, so Explorer shows it for the file.
#define IDI_TOLVANE 1
// The Go button's glyph strips, one per picture size (16 x 16 at 96 DPI, then the sizes of
// 125 % to 300 %).
#define IDB_GO_ARROW 101
#define IDB_GO_ARROW_20 102
#define IDB_GO_ARROW_24 103
#define IDB_GO_ARROW_28 104
#define IDB_GO_ARROW_32 105
#define IDB_GO_ARROW_36 106
#define IDB_GO_ARROW_40 107
#define IDB_GO_ARROW_48 108
