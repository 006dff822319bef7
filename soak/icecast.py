"""Debian's Icecast, and an ffmpeg that plays a file to it over and over in real time."""
import os
import pathlib
import socket
import subprocess
import tempfile
import time

from receiver import remaining, within

PATIENCE_S = 60
RETRY_S = 0.05
PASSWORD = "soak"
MOUNT, SPARE_MOUNT = "/radio", "/spare"


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as listener:
        return listener.getsockname()[1]


class Icecast:
    """One mount, from construction to close(). `formats` are ffmpeg's options for its output;
    `spare` a file, formats and where to begin of a second mount, to which the first one falls back."""

    def __init__(self, processes, work, file, formats, burst_bytes, listeners, spare=None):
        self._processes, self._file, self._formats, self._spare = processes, file, formats, spare
        self._folder = pathlib.Path(tempfile.mkdtemp(prefix="icecast", dir=work))
        self._folder.chmod(0o777)
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}{MOUNT}"
        owner = "<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
        (self._folder / "icecast.xml").write_text(
            f"<icecast><limits><clients>{listeners + 20}</clients><sources>4</sources>"
            f"<queue-size>{max(524288, 3 * burst_bytes)}</queue-size>"
            f"<burst-size>{burst_bytes}</burst-size></limits><authentication>"
            f"<source-password>{PASSWORD}</source-password><admin-user>admin</admin-user>"
            f"<admin-password>{PASSWORD}</admin-password></authentication><listen-socket>"
            f"<port>{self.port}</port><bind-address>127.0.0.1</bind-address></listen-socket><paths>"
            f"<basedir>{self._folder}</basedir><logdir>{self._folder}</logdir>"
            f"<webroot>{self._folder}</webroot><adminroot>{self._folder}</adminroot></paths>"
            "<logging><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>"
            f"<security><chroot>0</chroot>{owner if os.geteuid() == 0 else ''}</security>"
            f"<mount><mount-name>{MOUNT}</mount-name><fallback-mount>{SPARE_MOUNT}</fallback-mount>"
            "</mount></icecast>")
        self.server = self.source = self._spare_source = None
        self.start()

    def start(self, begin_s=0):
        self.start_server()
        self.start_source(begin_s)
        if self._spare:
            file, formats, begin_s = self._spare
            self._spare_source = self._play(file, formats, SPARE_MOUNT, begin_s)

    def start_server(self):
        self.server = self._processes.start(["icecast2", "-c", self._folder / "icecast.xml"],
                                            stdout=subprocess.DEVNULL)
        self._wait_for(b"GET / HTTP/1.0\r\n\r\n", b"HTTP")

    def start_source(self, begin_s=0):
        self.source = self._play(self._file, self._formats, MOUNT, begin_s)

    def _play(self, file, formats, mount, begin_s=0):
        source = self._processes.start(
            ["ffmpeg", "-v", "error", "-re", "-stream_loop", "-1", "-ss", str(begin_s), "-i", file,
             "-c", "copy", *formats, f"icecast://source:{PASSWORD}@127.0.0.1:{self.port}{mount}"])
        self._wait_for(f"GET {mount} HTTP/1.0\r\n\r\n".encode(), b"200 OK")
        return source

    def _wait_for(self, request, answer):
        deadline = within(PATIENCE_S)
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), 1) as connection:
                    connection.sendall(request)
                    if answer in connection.recv(4096):
                        return
            except OSError:
                pass  # not yet
            remaining(deadline, "Icecast's mount")
            time.sleep(RETRY_S)

    def stop_source(self):
        self._stop(self.source)

    def stop_server(self):
        self._stop(self.server)

    @staticmethod
    def _stop(process):
        process.kill()
        process.wait()

    def close(self):
        self.stop_source()
        if self._spare_source:
            self._stop(self._spare_source)
        self.stop_server()
