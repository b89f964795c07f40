"""Writing small PDF files: numbered objects, a classic cross-reference table
with the true offsets and a trailer. Shared by tools/make-examples.py,
tools/compare_peers.py, fuzz/make_seeds.py and the document fixture maker.

    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", ...}
    data = pdfwrite.build(objs)

Bodies are bytes, or str written as Latin-1.
"""
import zlib

HEADER = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"


def _bytes(body):
    return body.encode("latin-1") if isinstance(body, str) else bytes(body)


def stream(data, extra=b"", flate=False):
    """A stream object's body holding data (Flate-compressed when asked);
    extra adds dictionary entries and starts with a blank."""
    data, extra = _bytes(data), _bytes(extra)
    if flate:
        data = zlib.compress(data, 9)
        extra = b" /Filter /FlateDecode" + extra
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def build(objects, trailer=b"/Root 1 0 R", header=HEADER):
    """objects: a list of bodies numbered from 1, or a dict number -> body.
    Numbers not given are free entries of the table."""
    if not isinstance(objects, dict):
        objects = dict(enumerate(objects, start=1))
    out = bytearray(header)
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + _bytes(objects[num]) + b"\nendobj\n"
    size = max(objects, default=0) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num] if num in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (size, _bytes(trailer), xref)
    return bytes(out)


def pages_pdf(pages, resources=b"<< >>", extra_objects=(), header=HEADER):
    """A catalog (1), a page tree (2), then per page its content stream and
    the page; pages: (width, height, content) with content bytes or str.
    extra_objects follow the pages and are numbered on from there."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for w, h, content in pages:
        objs.append(stream(content))
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Contents %d 0 R /Resources %s >>"
                    % (_num(w), _num(h), len(objs), _bytes(resources)))
        kids.append(len(objs))
    objs[1] = (b"<< /Type /Pages /Count %d /Kids [" % len(kids) + b" ".join(b"%d 0 R" % k for k in kids) + b"] >>")
    objs += [_bytes(o) for o in extra_objects]
    return build(objs, header=header)


def _num(v):
    return b"%g" % v


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
