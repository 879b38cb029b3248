"""Helpers of the alert chain test.

  chain.py ports N                  N free TCP ports on the loopback, one a line
  chain.py receive PORT LOG         a webhook receiver: each POST, as one JSON line in LOG
  chain.py get URL                  the body of a GET (exit 1 when it fails)
  chain.py find LOG PATH STATUS ALERT INSTALLATION [--alone]
      the time of the first notification to PATH, grouped by station and INSTALLATION, that holds
      ALERT in STATUS for INSTALLATION (with --alone: and no other firing alert); exit 1 when
      there is none
  chain.py inhibited URL ALERT INSTALLATION
      exit 0 when Alertmanager at URL holds ALERT of INSTALLATION inhibited by another alert
"""
import json
import socket
import sys
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, HTTPServer


def ports(count):
    held = []
    for _ in range(count):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        held.append(s)
    for s in held:
        print(s.getsockname()[1])
        s.close()


def receive(port, log):
    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            line = {"time": time.time(), "path": self.path, "body": json.loads(body)}
            with open(log, "a", encoding="utf-8") as out:
                out.write(json.dumps(line) + "\n")
            self.send_response(200)
            self.end_headers()

        def log_message(self, *args):
            pass

    HTTPServer(("127.0.0.1", int(port)), Handler).serve_forever()


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as reply:
            sys.stdout.write(reply.read().decode())
    except OSError:
        sys.exit(1)


def find(log, path, status, alert, installation, alone=False):
    try:
        lines = open(log, encoding="utf-8").read().splitlines()
    except FileNotFoundError:
        sys.exit(1)
    for line in lines:
        note = json.loads(line)
        if note["path"] != path:
            continue
        group = note["body"]["groupLabels"]
        if group.get("installation") != installation or "instance" not in group:
            continue
        alerts = note["body"]["alerts"]
        wanted = [a for a in alerts if a["status"] == status and a["labels"].get("alertname") == alert
                  and a["labels"].get("installation") == installation]
        others = [a for a in alerts if a["status"] == "firing" and a not in wanted]
        if wanted and not (alone and others):
            print(f'{note["time"]:.1f}')
            return
    sys.exit(1)


def inhibited(url, alert, installation):
    try:
        with urllib.request.urlopen(url + "/api/v2/alerts", timeout=5) as reply:
            alerts = json.load(reply)
    except OSError:
        sys.exit(1)
    for a in alerts:
        if a["labels"].get("alertname") == alert and a["labels"].get("installation") == installation \
                and a["status"]["inhibitedBy"]:
            return
    sys.exit(1)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "ports":
        ports(int(args[0]))
    elif command == "receive":
        receive(*args)
    elif command == "get":
        get(*args)
    elif command == "find":
        find(*args[:5], alone="--alone" in args[5:])
    elif command == "inhibited":
        inhibited(*args)
    else:
        sys.exit(2)
