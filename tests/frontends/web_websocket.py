"""A small WebSocket client (RFC 6455) for the browser tests: the opening handshake, text
messages sent as masked frames and read back whole from their fragments, pings answered."""
import base64
import hashlib
import os
import socket
import struct
import time


class WebSocketError(Exception):
    pass


class WebSocket:
    GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

    def __init__(self, host, port, path, timeout=10):
        self._socket = socket.create_connection((host, port), timeout=timeout)
        self._buffer = bytearray()
        key = base64.b64encode(os.urandom(16))
        request = ("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (
                       path, host, port, key.decode()))
        self._socket.sendall(request.encode())
        deadline = time.time() + timeout
        while b"\r\n\r\n" not in self._buffer:
            self._fill(deadline)
        head, rest = bytes(self._buffer).split(b"\r\n\r\n", 1)
        self._buffer = bytearray(rest)
        lines = head.decode("latin-1").split("\r\n")
        if len(lines[0].split()) < 2 or lines[0].split()[1] != "101":
            raise WebSocketError("the server refused the upgrade: %s" % lines[0])
        fields = {name.strip().lower(): value.strip()
                  for name, _, value in (line.partition(":") for line in lines[1:])}
        accept = base64.b64encode(hashlib.sha1(key + self.GUID).digest()).decode()
        if fields.get("sec-websocket-accept") != accept:
            raise WebSocketError("the server's Sec-WebSocket-Accept is wrong")

    def _fill(self, deadline):
        left = deadline - time.time()
        if left <= 0:
            raise WebSocketError("no answer in time")
        self._socket.settimeout(min(left, 1.0))
        try:
            chunk = self._socket.recv(1 << 20)
        except socket.timeout:
            return
        if not chunk:
            raise WebSocketError("the server closed the connection")
        self._buffer += chunk

    def _take(self, count, deadline):
        while len(self._buffer) < count:
            self._fill(deadline)
        data = bytes(self._buffer[:count])
        del self._buffer[:count]
        return data

    def _send_frame(self, opcode, payload):
        # A client masks every frame it sends.
        head = bytearray([0x80 | opcode])
        if len(payload) < 126:
            head.append(0x80 | len(payload))
        elif len(payload) < 1 << 16:
            head += bytes([0x80 | 126]) + struct.pack("!H", len(payload))
        else:
            head += bytes([0x80 | 127]) + struct.pack("!Q", len(payload))
        mask = os.urandom(4)
        repeated = (mask * (len(payload) // 4 + 1))[:len(payload)]
        masked = (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")).to_bytes(len(payload), "big")
        self._socket.settimeout(10)
        self._socket.sendall(bytes(head) + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self, deadline):
        """The next whole text or binary message, as bytes; raises when DEADLINE passes."""
        message = b""
        while True:
            first, second = self._take(2, deadline)
            opcode, length = first & 0x0F, second & 0x7F
            if length == 126:
                length = struct.unpack("!H", self._take(2, deadline))[0]
            elif length == 127:
                length = struct.unpack("!Q", self._take(8, deadline))[0]
            mask = self._take(4, deadline) if second & 0x80 else None
            payload = self._take(length, deadline)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:
                raise WebSocketError("the server closed the connection")
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            message += payload
            if first & 0x80:
                return message

    def close(self):
        try:
            self._send_frame(0x8, struct.pack("!H", 1000))
        except OSError:
            pass
        self._socket.close()
