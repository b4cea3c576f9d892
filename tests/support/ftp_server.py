#!/usr/bin/env python3
"""A local FTP server for the FTP module's tests.

    ftp_server.py ROOT PORT_FILE [stalling | no-mlsd | no-size | endless | trickle | echo | crowded | holding]

Serves ROOT on 127.0.0.1 at a port the system picks, and writes that port
into PORT_FILE once it listens. The one user's name and password come from
the environment (VALTORIA_FTP_USER, VALTORIA_FTP_PASSWORD), never from the
command line. In "stalling" mode a download sends its first 8 KB and then
nothing more, as a server that has stopped answering, and PORT_FILE.stalled
is written as it stops (a test waits for it); in "no-mlsd" mode the
server refuses MLSD, so listings come in the LIST form; in "no-size" mode it
refuses SIZE, so a download learns its size only as the bytes come. The
hostile modes:
"endless" answers every download with bytes that never end, as fast as they
go, telling no size first; "trickle" the same, one byte every 200 ms; "echo" refuses
every command after the login with a reply line that repeats the password
(VALTORIA_FTP_ECHO_LENGTH characters of text and a space before it, 0 by default) and
ends with the first half of it, as a server that cuts its line would
(VALTORIA_FTP_ECHO_REPLY, when set, is the reply's text after "550 " instead,
"{password}", "{upper}" and "{lower}" standing for the password as it is, in
capitals and in small letters);
"holding" answers a download's RETR with 150 and then sends nothing, for as
long as the client waits, and writes PORT_FILE.held as it answers;
"crowded" lists 65,537 files in every folder (65,536 are what a listing keeps).
"""
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class StallingDTPHandler(ThrottledDTPHandler):
    write_limit = 8192
    stalled_file = None

    def _throttle_bandwidth(self, len_chunk, max_speed):
        self._datacount += len_chunk
        if self._datacount >= max_speed:
            if self.stalled_file:
                with open(self.stalled_file, "w") as out:
                    out.write("%d\n" % self._datacount)
            self.del_channel()
            self._cancel_throttler()
            self._throttler = self.ioloop.call_later(3600, lambda: None, _errback=self.handle_error)


class EndlessProducer:
    """Bytes that never end (the data channel asks for more as it sends)."""

    chunk = bytes(range(256)) * 256

    def more(self):
        return self.chunk


class TrickleDTPHandler(ThrottledDTPHandler):
    """Sends one byte, then sleeps, for as long as the client listens."""

    write_limit = 1
    interval = 0.2

    def _throttle_bandwidth(self, len_chunk, max_speed):
        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(
            self.interval, lambda: self.add_channel(events=self.ioloop.WRITE), _errback=self.handle_error)


def endless_retr(self, file):
    self.push_dtp_data(EndlessProducer(), isproducer=True, file=None, cmd="RETR")
    return file


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: ftp_server.py ROOT PORT_FILE [stalling | no-mlsd | no-size | endless | trickle | echo | crowded | holding]")
    root, port_file = sys.argv[1], sys.argv[2]
    mode = sys.argv[3] if len(sys.argv) > 3 else ""
    user = os.environ.get("VALTORIA_FTP_USER")
    password = os.environ.get("VALTORIA_FTP_PASSWORD")
    if not user or not password:
        sys.exit("ftp_server.py: VALTORIA_FTP_USER and VALTORIA_FTP_PASSWORD must be set")
    logging.basicConfig(level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    if mode == "stalling":
        StallingDTPHandler.stalled_file = port_file + ".stalled"
        Handler.dtp_handler = StallingDTPHandler
    elif mode == "no-mlsd":
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "MLSD"}
    elif mode == "no-size":
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "SIZE"}
    elif mode in ("endless", "trickle"):
        # No size is told before the transfer, as a server that streams.
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "SIZE"}
        Handler.ftp_RETR = endless_retr
        if mode == "trickle":
            Handler.dtp_handler = TrickleDTPHandler
    elif mode == "echo":
        before = "x" * int(os.environ.get("VALTORIA_FTP_ECHO_LENGTH", "0"))
        form = os.environ.get("VALTORIA_FTP_ECHO_REPLY")
        if form:
            reply = "550 " + form.replace("{upper}", password.upper()).replace(
                "{lower}", password.lower()).replace("{password}", password)
        else:
            reply = "550 %s %s and again %s" % (before, password, password[:(len(password) + 1) // 2])

        def echo(self, line, cmd, arg):
            if not self.authenticated or cmd in ("USER", "PASS", "QUIT"):
                return FTPHandler.pre_process_command(self, line, cmd, arg)
            self.respond(reply)
        Handler.pre_process_command = echo

    elif mode == "holding":
        held_file = port_file + ".held"

        def holding_retr(self, file):
            self.respond("150 File status okay. About to open data connection.")
            with open(held_file, "w") as out:
                out.write("held\n")
        Handler.ftp_RETR = holding_retr

    elif mode == "crowded":
        lines = "".join("type=file;size=1;modify=20240101000000; f%05d\r\n" % i for i in range(65537)).encode()

        def crowded(self, path):
            self.push_dtp_data(lines, cmd="MLSD")
            return path
        Handler.ftp_MLSD = crowded

    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    temporary = port_file + ".part"
    with open(temporary, "w") as out:
        out.write("%d\n" % port)
    os.replace(temporary, port_file)

    def stop(signum, frame):
        server.close_all()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
