#pragma once
// The password dialog's resource and control identifiers, shared by its template
// (password_dialog.rc) and its code.

#define IDD_PASSWORD 200
#define IDC_PASSWORD_WHAT 201
#define IDC_PASSWORD_NOTE 202
#define IDC_PASSWORD_EDIT 203
#define IDC_PASSWORD_REMEMBER 204
#define IDC_PASSWORD_SKIP 205
#define IDC_PASSWORD_FORGET 206
