"""An X display that answers late but works, as a display server short of
processors or painting a large screen does: a proxy in front of a working X
server that holds back the server's answers for the first SECONDS after its
first client connects, working all the while (a loop that spends processor
time, as a server that is busy does), and passes everything on at once
after that. It serves the first free display number from 50 up, on the
abstract socket that libxcb tries first, and writes that number to
NUMBER-FILE once it accepts clients.

Usage: slow_display_proxy.py SERVER-DISPLAY-NUMBER SECONDS NUMBER-FILE
"""

import socket
import sys
import threading
import time

server_number, seconds, number_file = sys.argv[1], float(sys.argv[2]), sys.argv[3]

listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
for number in range(50, 1000):
    try:
        listener.bind("\0/tmp/.X11-unix/X%d" % number)
        break
    except OSError:
        continue
listener.listen(16)
with open(number_file, "w") as file:
    file.write("%d\n" % number)

answers_from = None


def relay(source, sink, held):
    # A client that leaves, as one refused does, ends both directions of
    # its connection quietly.
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            # Busy until the time is up, as a slow server is, rather than
            # idle as a stuck one is.
            while held and time.monotonic() < answers_from:
                pass
            sink.sendall(data)
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass


while True:
    client, _ = listener.accept()
    if answers_from is None:
        answers_from = time.monotonic() + seconds
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.connect("\0/tmp/.X11-unix/X%s" % server_number)
    threading.Thread(target=relay, args=(client, server, False), daemon=True).start()
    threading.Thread(target=relay, args=(server, client, True), daemon=True).start()
