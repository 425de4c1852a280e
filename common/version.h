#pragma once
// The version both programs carry in their version resource. Read by the resource
// compiler as well as by C++, so macros only. The manifests' assemblyIdentity versions
// say the same.

#define TOLVANE_VERSION_MAJOR 1
#define TOLVANE_VERSION_MINOR 0
#define TOLVANE_VERSION_PATCH 0
#define TOLVANE_VERSION_BUILD 0
#define TOLVANE_VERSION_TEXT "1.0.0.0"
