"""Reads and writes sound files through the system's libsndfile (ctypes).

The same library the game's sound layer uses, so what these tools write and
check is what the game will decode. Samples are 16-bit integers, interleaved.
"""

import array
import ctypes
import ctypes.util

SF_FORMAT_WAV = 0x010000
SF_FORMAT_PCM_16 = 0x0002
SF_FORMAT_MPEG = 0x230000
SF_FORMAT_MPEG_LAYER_III = 0x0082
SFM_READ = 0x10
SFM_WRITE = 0x20
SFC_SET_COMPRESSION_LEVEL = 0x1301
SFC_SET_BITRATE_MODE = 0x1305
SF_BITRATE_MODE_CONSTANT = 0


class SFInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def _library():
    name = ctypes.util.find_library("sndfile") or "libsndfile.so.1"
    lib = ctypes.CDLL(name)
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SFInfo)]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    lib.sf_strerror.restype = ctypes.c_char_p
    lib.sf_strerror.argtypes = [ctypes.c_void_p]
    lib.sf_readf_short.restype = ctypes.c_int64
    lib.sf_readf_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    lib.sf_writef_float.restype = ctypes.c_int64
    lib.sf_writef_float.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    lib.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    return lib


_LIB = None


def lib():
    global _LIB
    if _LIB is None:
        _LIB = _library()
    return _LIB


class SoundError(Exception):
    pass


def read(path):
    """Returns (rate, channels, samples as array('h'), interleaved)."""
    info = SFInfo()
    handle = lib().sf_open(path.encode(), SFM_READ, ctypes.byref(info))
    if not handle:
        raise SoundError(f"{path}: {lib().sf_strerror(None).decode()}")
    try:
        out = array.array("h")
        chunk = 65536
        buf = (ctypes.c_short * (chunk * info.channels))()
        while True:
            got = lib().sf_readf_short(handle, buf, chunk)
            if got <= 0:
                break
            out.extend(buf[:got * info.channels])
        return info.samplerate, info.channels, out
    finally:
        lib().sf_close(handle)


def write_mp3(path, rate, channels, samples, quality=0.75):
    """Encodes interleaved 16-bit samples as MPEG layer III at a constant bit rate;
    quality 0 is the highest bit rate, 1 the lowest."""
    info = SFInfo(0, rate, channels, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0, 0)
    handle = lib().sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        raise SoundError(f"{path}: {lib().sf_strerror(None).decode()}")
    try:
        mode = ctypes.c_int(SF_BITRATE_MODE_CONSTANT)
        lib().sf_command(handle, SFC_SET_BITRATE_MODE, ctypes.byref(mode), ctypes.sizeof(mode))
        level = ctypes.c_double(quality)
        lib().sf_command(handle, SFC_SET_COMPRESSION_LEVEL, ctypes.byref(level), ctypes.sizeof(level))
        # The MPEG writer's 16-bit path scrambles stereo, so the samples go
        # in as floats, a block at a time.
        block = 1024
        frames = len(samples) // channels
        buf = (ctypes.c_float * (block * channels))()
        for first in range(0, frames, block):
            count = min(block, frames - first)
            part = samples[first * channels:(first + count) * channels]
            for i, v in enumerate(part):
                buf[i] = v / 32768.0
            if lib().sf_writef_float(handle, buf, count) != count:
                raise SoundError(f"{path}: {lib().sf_strerror(handle).decode()}")
    finally:
        lib().sf_close(handle)
