#pragma once
// The look at the arguments that main takes before the toolkit starts: does
// this command line need the console application class? Every form that
// runs without a window answers yes, so that no daemon or control command
// ever builds the window class or needs a display:
// - the daemon switch (-n, --daemon, also inside a group such as -gn);
// - a control command (-t, --control, with its value in any form the
//   parser accepts: "-t X", "-tX", "-t=X", "--control=X");
// - trailing command words (LIST, CONNECT DEVICE,...), also after "--";
// - the help switch (-h, --help): the usage text needs no window;
// - the words of the service commands (-s, -d, --drivers, -i,
//   --install-service, -w, -u, --uninstall-service), which the parser then
//   refuses.
// It follows the parser's own rules for which argument is an option's value
// (-c, -r, -l and their long forms take one), so a value is never taken for
// a command word.

bool isConsoleCommandLine(int argc, const char* const* argv);

// Whether the command line asks for the window on a running daemon
// (--service-gui). The console forms above win over it.
bool isServiceGuiCommandLine(int argc, const char* const* argv);

// Whether the command line only talks to a running instance or prints the
// usage text, so that this process never starts an instance of its own: it
// names a control command that is not empty (-t and its forms, or command
// words that are not only spaces) or asks for help (-h, --help). Such a
// process needs none of the parts that reach hubs and the USB driver. It
// answers no when in doubt (an empty control command, which the start then
// handles, or a group with an unknown switch).
bool isControlCommandLine(int argc, const char* const* argv);
