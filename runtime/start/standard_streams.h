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
// Says which streams were closed: an answer for the standard output, as to
// --version, must still fail on a closed one, as other tools' do, though
// its writes now go to /dev/null. Elsewhere than on Unix there is nothing
// to do, and nothing was closed.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};
ClosedStreams make_standard_streams_safe();

}  // namespace runtime::start
