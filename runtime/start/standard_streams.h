#pragma once

namespace runtime::start {

// Makes the process safe to write to its standard streams, whatever it was
// started with. It must run first, before anything opens a descriptor.
//
// A standard stream that the caller closed (as "2>&-" does) is opened on
// /dev/null: otherwise the next descriptor opened, such as the connection to
// the X server, takes its number, and the program's own lines and Qt's
// warnings are written into that connection. A stream whose reader has gone,
// a file past the size limit (ulimit -f), fails its writes with an error the
// program words or drops, rather than ending the process on SIGPIPE or
// SIGXFSZ before it can say anything.
//
// Elsewhere than on Unix there is nothing to do.
void make_standard_streams_safe();

}  // namespace runtime::start
