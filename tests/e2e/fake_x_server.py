# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Stand-ins for X servers that misbehave, for the start-up's refusals: one
that takes the connection and never answers, and ones that answer junk.
Each listens where an X server of a free display number would, so that
DISPLAY=":N" reaches it as it would reach a real one."""

import os
import socket
import struct
import threading

SOCKET_FOLDER = "/tmp/.X11-unix"


def _claim_display_number():
    """A display number no server uses, held by its lock file as a real
    server holds it: (number, lock path)."""
    os.makedirs(SOCKET_FOLDER, mode=0o1777, exist_ok=True)
    for number in range(400, 1000):
        if os.path.exists(f"{SOCKET_FOLDER}/X{number}"):
            continue
        lock = f"/tmp/.X{number}-lock"
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        return number, lock
    raise RuntimeError("no free X display number")


def whole_junk(screens=200):
    """An answer that has the form of an X server's (success, protocol 11,
    as long as it says) and claims screens it does not hold."""
    body = bytearray(32)
    body[20] = screens  # roots_len, byte 28 of the whole answer
    return struct.pack("=BxHHH", 1, 11, 0, len(body) // 4) + bytes(body)


class FakeServer:
    """Listens at display ":N". `answer` is None for a server that never
    says a word, else the bytes sent once the client has spoken; then the
    connection is closed when `close` is true, else held open."""

    def __init__(self, answer=None, close=False):
        self.number, self.lock = _claim_display_number()
        self.path = f"{SOCKET_FOLDER}/X{self.number}"
        self.answer, self.close_after = answer, close
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.held = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @property
    def display(self):
        return f":{self.number}"

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return  # closed
            self.held.append(connection)
            if self.answer is None:
                continue
            try:
                connection.recv(4096)  # the client's setup request
                connection.sendall(self.answer)
                if self.close_after:
                    connection.close()
            except OSError:
                pass

    def stop(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self.listener.close()
        self.thread.join(timeout=5)
        for connection in self.held:
            try:
                connection.close()
            except OSError:
                pass
        for path in (self.path, self.lock):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
