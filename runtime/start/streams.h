#pragma once

#include <string>

namespace runtime::start {

// Makes the standard streams safe to write, whatever the process was started
// with; it runs first, before anything opens a descriptor. A stream that the
// caller closed (as "2>&-" does) is opened on /dev/null, or the next
// descriptor, such as the X connection, would take its number and the
// program's lines would go into it; the standard output for reading only, so
// that an answer to --version still fails there, as other tools' does. A
// write to a pipe whose reader has gone, or past the file size limit (ulimit
// -f), fails with an error the program words or drops, rather than end the
// process on SIGPIPE or SIGXFSZ.
void make_standard_streams_safe();

// Holds what the libraries write straight to the standard error stream while
// Qt connects: libxcb writes there the reason an X server turns a client
// away, as "Maximum number of clients reached", before Qt gives up with its
// own message, and the program's one line must carry it. Descriptor 2 is a
// file in memory meanwhile, which never blocks its writers. Each of the others
// gives it back to the real stream, from any thread: pass_on writes what was
// held there, as it does at exit, as GTK's gtk_init does where it finds no
// display; give_back returns it, for a process about to write its own line.
void hold_standard_error();
void pass_on_held_standard_error();
std::string give_back_standard_error();

}  // namespace runtime::start
