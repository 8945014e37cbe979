#!/usr/bin/env python3
"""Loopback HTTPS server for the kids-list tests.

Usage: https_list_server.py CERT KEY DIR. Prints its port and pid, then serves DIR's files; /status-500
answers 500, /slow/NAME answers NAME after 0.5 s, /stall never answers. Every path asked for is
appended to DIR/requests.log.
"""
import http.server
import os
import ssl
import sys
import time

cert, key, root = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path = self.path
        if path == "/status-500":
            self.send_error(500)
            return
        if path == "/stall":
            time.sleep(30)
            return
        if path.startswith("/slow/"):
            time.sleep(0.5)
            path = path[5:]
        try:
            with open(os.path.join(root, path.lstrip("/")), "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], os.getpid(), flush=True)
server.serve_forever()
