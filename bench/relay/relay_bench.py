"""What the relay's benchmark scripts share: the WhatsApp Web stand-in, a throw-away installation
beside the program, and starting and ending the relay."""

import json
import os
import shutil
import subprocess
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STANDIN = os.path.join(ROOT, "tests", "fixtures", "whatsapp-standin", "server.py")


def call(base, path, method="GET", timeout=150):
    """The stand-in's JSON answer to `path`."""
    request = urllib.request.Request(base + path, method=method, data=b"" if method == "POST" else None)
    with urllib.request.urlopen(request, timeout=timeout) as reply:
        return json.load(reply)


def start_standin(work):
    """The stand-in with its state in `work`, and its address; None for the address when it did not
    say its port."""
    server = subprocess.Popen(
        ["/usr/bin/python3", STANDIN, "--port", "0", "--state-dir", os.path.join(work, "standin")],
        stdout=subprocess.PIPE,
        text=True,
    )
    line = server.stdout.readline().split()
    if len(line) != 2 or line[0] != "PORT":
        return server, None
    return server, f"http://127.0.0.1:{line[1]}/"


def copy_name(folder):
    # "Parlomat" + the first folder below the root + ".exe", as the notifier names the copy.
    first = folder.strip("/").split("/")[0]
    return f"Parlomat{first.strip()}.exe"


def install(program, work, base):
    """Lays out an installation of `program` below `work` that uses the stand-in at `base`; gives its
    folder and the relay's copy."""
    folder = os.path.join(work, "Notificacao") + "/"
    for sub in ("EnvioWhats/Enviados", "EnvioWhats/NaoEnviados"):
        os.makedirs(folder + sub, exist_ok=True)
    open(folder + "libcef.dll", "wb").close()
    relay_path = folder + copy_name(folder)
    shutil.copy2(program, relay_path)
    with open(folder + "enderecos.ini", "wb") as f:
        f.write(f"[ENDERECOS]\r\nWhatsAppWeb={base}\r\nScriptWAPI={base}wapi.js\r\n".encode())
    return folder, relay_path


def start(relay_path, folder, log_path):
    env = dict(os.environ, LANG=os.environ.get("LANG", "C.UTF-8"), QT_QPA_PLATFORM="xcb")
    log = open(log_path, "ab")
    return subprocess.Popen([relay_path], cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)


def end(process, seconds):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
