"""Runs a command on a terminal of its own, as a user at the keyboard would.

    tools_pty.py STDOUT WAIT_FOR TYPED COMMAND...

STDOUT is a file for the command's standard output, or - for the terminal.
Once WAIT_FOR (if not empty) has appeared on the terminal, TYPED is typed,
with Python escapes (\\n, \\x04 for Ctrl-D). Prints what the terminal showed
and exits with the command's status, or 124 when it did not end within ten
seconds (it is then killed).
"""
import os
import pty
import select
import signal
import sys
import time

out, wait_for, typed, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
pid, terminal = pty.fork()
if pid == 0:
    if out != "-":
        os.dup2(os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
    os.execv(command[0], command)

keys = typed.encode().decode("unicode_escape").encode("latin-1")
shown = b""
deadline = time.time() + 10
sent = False
status = None


def read_some(timeout):
    """What the terminal shows next; None once the command has let go of it."""
    if not select.select([terminal], [], [], timeout)[0]:
        return b""
    try:
        return os.read(terminal, 4096) or None
    except OSError:
        return None


while status is None and time.time() < deadline:
    if not sent and (not wait_for or wait_for.encode() in shown):
        os.write(terminal, keys)
        sent = True
    chunk = read_some(0.05)
    if chunk:
        shown += chunk
    done, ended = os.waitpid(pid, os.WNOHANG)
    if done:
        status = ended
    elif chunk is None:
        time.sleep(0.05)
if status is None:
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    sys.stdout.write(shown.decode(errors="replace").replace("\r", ""))
    sys.exit(124)
while True:
    chunk = read_some(0.1)
    if not chunk:
        break
    shown += chunk
sys.stdout.write(shown.decode(errors="replace").replace("\r", ""))
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128)
