#!/usr/bin/env python3
"""A local FTP server for the FTP module's tests.

    ftp_server.py ROOT PORT_FILE [stalling | no-mlsd]

Serves ROOT on 127.0.0.1 at a port the system picks, and writes that port
into PORT_FILE once it listens. The one user's name and password come from
the environment (VALTORIA_FTP_USER, VALTORIA_FTP_PASSWORD), never from the
command line. In "stalling" mode a download sends its first 8 KB and then
nothing more, as a server that has stopped answering, and PORT_FILE.stalled
is written as it stops (a test waits for it); in "no-mlsd" mode the
server refuses MLSD, so listings come in the LIST form.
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


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: ftp_server.py ROOT PORT_FILE [stalling | no-mlsd]")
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
