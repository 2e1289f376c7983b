#!/usr/bin/env python3
"""A loopback FTP server for the upload tests.

ftp_server.py ROOT PORTFILE
Serves ROOT on 127.0.0.1 at a free port and writes that port to PORTFILE
once it listens. Accounts (password "secret"):
  writer   may store and rename
  reader   may only list and read
  dropper  may store, but its data connections break after 64 KiB
and anonymous logins may store too.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

DROP_AFTER = 65536


class DroppingDTPHandler(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.cmd_channel.username == "dropper" and self.tot_bytes_received >= DROP_AFTER and not self._closed:
            self._resp = ("426 Connection dropped; transfer aborted.", logging.debug)
            self.close()

    handle_read_event = handle_read


def main():
    root, port_file = sys.argv[1], sys.argv[2]
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user("writer", "secret", root, perm="elradfmw")
    authorizer.add_user("reader", "secret", root, perm="elr")
    authorizer.add_user("dropper", "secret", root, perm="elradfmw")
    authorizer.add_anonymous(root, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.dtp_handler = DroppingDTPHandler
    handler.banner = "test server"
    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    with open(port_file + ".tmp", "w") as out:
        out.write("%d\n" % port)
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
