// Resource and control ids of the installer's window.
#pragma once

#define IDD_ABOUTBOX        100
#define IDS_ABOUTBOX        101
#define IDD_UPDECK_DIALOG   102
#define IDR_MAINFRAME       128
#define IDI_ABOUT           129
#define IDB_LOGO_1          131
#define IDB_LOGO_2          132
#define IDB_LOGO_3          133

#define IDC_PROGRESS        1000
#define IDC_LIST            1001
#define IDC_UPDATE          1002
#define IDC_FORCEALL        1003
#define IDC_STATUS          1004
#define IDC_LOGO            1005
#define IDC_TITLE           1007
#define IDC_PACKAGE_VERSION 1008
#define IDC_VERSION         1009
#define IDC_WARNING         1010
#define IDC_NOTES           1011

#define IDM_ABOUTBOX        0x0010

#ifndef IDC_STATIC
#define IDC_STATIC          (-1)
#endif
