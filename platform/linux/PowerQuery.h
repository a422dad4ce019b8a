#pragma once
// The one WMI query the plug-in runs, read back on Linux:
//   SELECT * FROM MSPower_DeviceEnable WHERE InstanceName LIKE "<pattern>"
// The pattern is a WQL string (a backslash written doubled) holding a LIKE pattern: "%" any
// run of characters, "_" any one character, "[...]" one character of a set; compared without
// regard to case, as WMI does.
#include <string>

namespace plat::linuxusb {

// The LIKE pattern of the query, its string escapes undone; false for any other query text.
bool ParsePowerQuery(const std::u16string& wql, std::u16string& pattern);
// Whether `text` matches the LIKE pattern as a whole.
bool LikeMatch(const std::u16string& pattern, const std::u16string& text);

}  // namespace plat::linuxusb
