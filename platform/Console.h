#pragma once
// The process's standard streams as a terminal program sees them.

namespace plat {

// Whether standard input / standard output is an interactive terminal (console).
bool StdinIsTerminal();
bool StdoutIsTerminal();

}  // namespace plat
