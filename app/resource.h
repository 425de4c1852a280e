#pragma once

#define IDB_GO_ARROW 101
