#!/usr/bin/env python3
"""Draws the application's placeholder pictures and the two picture collections.

Run it from anywhere; it rewrites res/images/ and backup.qrc / common.qrc beside
itself. Standard library only, so the artwork can be redrawn on any machine.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BLUE = (82, 166, 198)
ORANGE = (233, 71, 8)
GOLD = (192, 149, 25)
DARK = (51, 51, 51)
GREY = (160, 160, 160)
GREEN = (76, 175, 80)
RED = (211, 47, 47)
BRISAUL = (46, 125, 50)
TOVENK = (94, 53, 177)
OMBRIX = (0, 121, 107)

ICON = (32, 32)
SPLASH = (480, 300)
WAIT = (405, 235)  # the please-wait box keeps its Stop button at (330, 205), 75 x 30
MANAGER = (48, 48)
ABOUT_LOGO = (200, 60)
LOGO = (160, 40)
POPUP_LOGO = (120, 30)
WELCOME = (955, 120)

# (collection, resource path, size, colour[, glyph]); a glyph is drawn in
# white over the panel, for pictures that must say what they do.
PICTURES = [
    ("common", "res/images/sync.png", ICON, GOLD),
    ("common", "res/images/icone_backup_box.png", ICON, BLUE),
    ("common", "res/images/velmorasyncv9_splash.bmp", SPLASH, GOLD),
    ("common", "res/images/pleasewait_v9.png", WAIT, GOLD, "dots"),
    ("common", "res/images/vlBackupManagerInstalled.png", MANAGER, GREEN),
    ("common", "res/images/vlBackupManagerInstall.png", MANAGER, GREY),
    ("common", "res/images/document.png", ICON, (66, 133, 244)),
    ("common", "res/images/spread.png", ICON, (15, 157, 88)),
    ("common", "res/images/presentation.png", ICON, (244, 160, 0)),
    ("common", "res/images/video.png", ICON, (156, 39, 176)),
    ("common", "res/images/picture.png", ICON, (0, 172, 193)),
    ("common", "res/images/music.png", ICON, (233, 30, 99)),
    ("common", "res/images/unknown.png", ICON, GREY),
    ("common", "res/images/folder_blu.png", ICON, BLUE),
    ("common", "res/images/mail.png", ICON, (63, 81, 181)),
    # Mail programs of the sync line's mail options.
    ("common", "res/images/Outlook.png", (35, 35), (0, 114, 198)),
    ("common", "res/images/emailWin.png", (35, 35), (0, 150, 136)),
    ("common", "res/images/express.png", (35, 35), (255, 143, 0)),
    # Browsers and further options of the sync line's options page.
    ("common", "res/images/firefox.png", (35, 35), (255, 112, 0)),
    ("common", "res/images/ie.png", (35, 35), (30, 136, 229)),
    ("common", "res/images/desktop.png", (25, 25), (96, 125, 139)),
    ("common", "res/images/contact.png", ICON, (121, 85, 72)),
    ("common", "res/images/calendar.png", ICON, RED),
    ("common", "res/images/note.png", ICON, (255, 193, 7)),
    ("common", "res/images/bookmark.png", ICON, ORANGE),
    ("common", "res/images/backup-valid.png", (20, 20), GREEN),
    ("common", "res/images/error.png", (20, 20), RED),
    ("common", "res/images/icon_error.png", ICON, RED),
    ("common", "res/images/icon_info.png", ICON, BLUE),
    ("common", "res/images/icon_warning.png", ICON, (255, 152, 0)),
    ("common", "res/images/hard_drive_small.png", ICON, DARK),
    ("common", "res/images/presync-bg_01.png", (102, 110), BLUE),
    ("common", "res/images/presync-bg_02.png", (103, 110), GOLD),
    ("common", "res/images/encrypted.png", (24, 24), DARK),
    # Repeated across a table's heading row under white texts: a dark band
    # with no edge of its own across, so that the repeats join without stripes.
    ("common", "res/images/top-tab-bg.png", (8, 32), GOLD, "band"),
    # Branded frame: header buttons and message header icons.
    ("common", "res/images/close.png", (20, 20), GOLD, "cross"),
    ("common", "res/images/close-over.png", (20, 20), ORANGE, "cross"),
    ("common", "res/images/minimize.png", (20, 20), GOLD, "dash"),
    ("common", "res/images/congrats.png", ICON, GREEN, "tick"),
    ("common", "res/images/warning.png", ICON, (255, 152, 0), "bang"),
    # The tray agent: its three states and its menu's entries.
    ("common", "res/images/Green_64x64.png", (64, 64), GREEN),
    ("common", "res/images/Red_64x64.png", (64, 64), RED),
    ("common", "res/images/Blue_64x64.png", (64, 64), BLUE),
    ("common", "res/images/button_quit.png", (20, 20), DARK, "cross"),
    ("common", "res/images/button_info.png", (20, 20), BLUE, "bang"),
    ("backup", "res/images/Backup/00_splash_mac.png", SPLASH, BLUE),
    ("backup", "res/images/Backup/wait.png", WAIT, DARK, "dots"),
    ("backup", "res/images/Backup/vlBackupManagerInstalled.png", MANAGER, GREEN),
    ("backup", "res/images/Backup/vlBackupManagerNotInstalled.png", MANAGER, GREY),
    ("backup", "res/images/Backup/ch-profile-add.png", (24, 24), BLUE),
    ("backup", "res/images/Backup/ch-profile-add-over.png", (24, 24), ORANGE),
    ("backup", "res/images/Backup/ch-profile-delete.png", (24, 24), BLUE),
    ("backup", "res/images/Backup/ch-profile-delete-over.png", (24, 24), ORANGE),
    # The carousel's small profile logos, by home system; a padlock marks an encrypted profile.
    ("backup", "res/images/Backup/ch-profile-mac-mini.png", (50, 40), GREY),
    ("backup", "res/images/Backup/ch-profile-mac-secure-mini.png", (50, 40), GREY, "padlock"),
    ("backup", "res/images/Backup/ch-profile-linux-mini.png", (50, 40), GOLD),
    ("backup", "res/images/Backup/ch-profile-linux-secure-mini.png", (50, 40), GOLD, "padlock"),
    ("backup", "res/images/Backup/ch-profile-win-mini.png", (50, 40), BLUE),
    ("backup", "res/images/Backup/ch-profile-win-secure-mini.png", (50, 40), BLUE, "padlock"),
    # The setup wizard: padlock open and shut, the two backup modes, the welcome illustration.
    ("backup", "res/images/Backup/create-profile-secure-open.png", (24, 32), GREY, "dash"),
    ("backup", "res/images/Backup/create-profile-secure.png", (24, 32), GREEN, "tick"),
    ("backup", "res/images/Backup/create-profile-automatik.png", (125, 125), BLUE, "tick"),
    ("backup", "res/images/Backup/create-profile-custom.png", (125, 125), ORANGE, "dots"),
    ("backup", "res/images/Backup/welcome-top.png", (955, 220), BLUE, "text:VELMORA"),
    ("backup", "res/images/Backup/main-backup-btn.png", (110, 95), BLUE),
    ("backup", "res/images/Backup/main-restore-btn.png", (110, 95), ORANGE),
    ("backup", "res/images/Backup/product-logo.png", LOGO, BLUE, "text:VELMORA"),
    ("backup", "res/images/Backup/popup-logo.png", POPUP_LOGO, BLUE, "text:VELMORA"),
]

for brand, colour, splash, wait in (
    ("Brisaul", BRISAUL, "BrisaulBackupSplashScreen.png", "wait-brisaul.png"),
    ("Tovenk", TOVENK, "backup-splash.png", "wait2.png"),
    ("Ombrix", OMBRIX, "backup-splash.png", "wait.png"),
):
    folder = "res/images/%s/" % brand
    PICTURES += [
        ("backup", folder + splash, SPLASH, colour),
        ("backup", folder + wait, WAIT, colour, "dots"),
        ("backup", folder + "about-logo.png", ABOUT_LOGO, colour, "text:" + brand.upper()),
        ("backup", folder + "logo.png", LOGO, colour, "text:" + brand.upper()),
        ("backup", folder + "popup-logo.png", POPUP_LOGO, colour, "text:" + brand.upper()),
        ("backup", folder + "welcome-top.png", WELCOME, colour, "text:" + brand.upper()),
    ]
PICTURES.append(("backup", "res/images/Tovenk/online.png", (357, 289), TOVENK))
# The online account panel's illustration on the backup line.
PICTURES.append(("backup", "res/images/Backup/online.png", (357, 289), BLUE))

# The drive choice of the setup wizards: the row's band, each kind of drive
# plain and picked, and the profile page's information mark.
DEVICE = (80, 80)
PICTURES += [
    ("common", "res/images/install-bg.png", (2, 170), DARK),
    ("common", "res/images/instal-device-hd.png", DEVICE, GREY),
    ("common", "res/images/instal-device-hd-a.png", DEVICE, BLUE),
    ("common", "res/images/instal-device-nw-hd.png", DEVICE, GREY, "dots"),
    ("common", "res/images/instal-device-nw-hd-a.png", DEVICE, BLUE, "dots"),
    ("common", "res/images/instal-device-usb.png", DEVICE, GREY, "dash"),
    ("common", "res/images/instal-device-usb-a.png", DEVICE, BLUE, "dash"),
    ("common", "res/images/info.png", (35, 35), BLUE, "bang"),
]

# Main-window menu and tool-bar icons, and the about box's pictures.
MENU_ICON = (16, 16)
PICTURES += [
    ("common", "res/images/combo-box-youtube.png", MENU_ICON, RED),
    ("common", "res/images/combo-box-fb.png", MENU_ICON, (59, 89, 152)),
    ("common", "res/images/combo-box-twitter.png", MENU_ICON, (29, 161, 242)),
    ("common", "res/images/button_outlook.png", MENU_ICON, (0, 114, 198)),
    ("common", "res/images/about-powered.png", (160, 36), DARK),
    ("backup", "res/images/Backup/about-logo.png", ABOUT_LOGO, BLUE, "text:VELMORA"),
]
for name, colour in (("video", RED), ("faq", BLUE), ("upload", GREEN), ("about", BLUE), ("online", GOLD),
                     ("drive", DARK), ("exit", GREY), ("profile", ORANGE)):
    PICTURES.append(("backup", "res/images/Backup/combo-box-%s.png" % name, MENU_ICON, colour))


def shade(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour)


def pixels(width, height, colour, inset=True):
    """A framed panel with a lighter inset: plain, and recognisable at any size."""
    border = shade(colour, 0.6)
    inset_colour = shade(colour, 1.35)
    margin_x, margin_y = max(2, width // 5), max(2, height // 5)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if x == 0 or y == 0 or x == width - 1 or y == height - 1:
                row.append(border)
            elif inset and margin_x <= x < width - margin_x and margin_y <= y < height - margin_y:
                row.append(inset_colour)
            else:
                row.append(colour)
        rows.append(row)
    return rows


def in_glyph(glyph, x, y, width, height):
    """Whether pixel (x, y) belongs to the glyph, a stroke about 1/8 of the size wide."""
    u, v = (x + 0.5) / width, (y + 0.5) / height
    stroke = 0.07
    inside = 0.22 <= u <= 0.78 and 0.22 <= v <= 0.78
    if glyph == "cross":
        return inside and (abs(u - v) < stroke or abs(u + v - 1) < stroke)
    if glyph == "dash":
        return 0.25 <= u <= 0.75 and abs(v - 0.6) < stroke
    if glyph == "tick":
        return (0.2 <= u <= 0.42 and abs(v - (u + 0.3)) < stroke) or (0.4 <= u <= 0.8 and abs(v - (1.12 - u)) < stroke)
    if glyph == "dots":
        # Three dots across the middle: the busy mark of the please-wait boxes.
        return any(((u - cx) * width) ** 2 + ((v - 0.55) * height) ** 2 < (height * 0.05) ** 2 for cx in (0.4, 0.5, 0.6))
    if glyph == "padlock":
        # A shackle (half ring) over a body.
        ring = ((u - 0.5) * width) ** 2 + ((v - 0.42) * height) ** 2
        radius = min(width, height) * 0.16
        shackle = v < 0.42 and (radius * 0.65) ** 2 <= ring <= radius ** 2
        body = 0.33 <= u <= 0.67 and 0.42 <= v <= 0.78
        return shackle or body
    if glyph == "bang":
        return abs(u - 0.5) < stroke and (0.2 <= v <= 0.62 or 0.72 <= v <= 0.8)
    return False


# A 5 x 7 pixel font for the logos' product names: a logo that is a bare
# panel reads as an empty box.
FONT = {
    "A": ("01110", "10001", "10001", "11111", "10001", "10001", "10001"),
    "B": ("11110", "10001", "10001", "11110", "10001", "10001", "11110"),
    "E": ("11111", "10000", "10000", "11110", "10000", "10000", "11111"),
    "I": ("01110", "00100", "00100", "00100", "00100", "00100", "01110"),
    "K": ("10001", "10010", "10100", "11000", "10100", "10010", "10001"),
    "L": ("10000", "10000", "10000", "10000", "10000", "10000", "11111"),
    "M": ("10001", "11011", "10101", "10101", "10001", "10001", "10001"),
    "N": ("10001", "11001", "10101", "10011", "10001", "10001", "10001"),
    "O": ("01110", "10001", "10001", "10001", "10001", "10001", "01110"),
    "R": ("11110", "10001", "10001", "11110", "10100", "10010", "10001"),
    "S": ("01111", "10000", "10000", "01110", "00001", "00001", "11110"),
    "T": ("11111", "00100", "00100", "00100", "00100", "00100", "00100"),
    "U": ("10001", "10001", "10001", "10001", "10001", "10001", "01110"),
    "V": ("10001", "10001", "10001", "10001", "10001", "01010", "00100"),
    "X": ("10001", "10001", "01010", "00100", "01010", "10001", "10001"),
}


def draw_text(rows, word):
    """The word in white, as large as whole pixels allow, centred on the panel."""
    height, width = len(rows), len(rows[0])
    columns = 6 * len(word) - 1
    scale = max(1, min((width - 8) // columns, (height * 3 // 5) // 7))
    left, top = (width - columns * scale) // 2, (height - 7 * scale) // 2
    for i, letter in enumerate(word):
        for fy, line in enumerate(FONT[letter]):
            for fx, bit in enumerate(line):
                if bit != "1":
                    continue
                for y in range(top + fy * scale, top + (fy + 1) * scale):
                    for x in range(left + (6 * i + fx) * scale, left + (6 * i + fx + 1) * scale):
                        rows[y][x] = (250, 250, 250)
    return rows


def band(width, height, colour):
    """A dark band, lighter at the top, with a dark line at the bottom only."""
    top, bottom = shade(colour, 0.62), shade(colour, 0.45)
    rows = []
    for y in range(height):
        if y == height - 1:
            pixel = shade(colour, 0.3)
        else:
            t = y / max(1, height - 2)
            pixel = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
        rows.append([pixel] * width)
    return rows


def draw_glyph(rows, glyph):
    height, width = len(rows), len(rows[0])
    for y in range(height):
        for x in range(width):
            if in_glyph(glyph, x, y, width, height):
                rows[y][x] = (250, 250, 250)
    return rows


# The keypad's open and close arrows: a blue triangle on the dark panel colour,
# pointing right (closed) or left (open).
ARROWS = [
    ("common", "res/images/fleche.bmp", "right"),
    ("common", "res/images/flecheLeft.bmp", "left"),
]


# Filled length of each row of the 20 x 20 arrow, rows 2 to 17.
ARROW_ROWS = (2, 3, 4, 6, 7, 8, 10, 11, 11, 10, 8, 7, 6, 4, 3, 2)


def arrow(direction, size=20):
    rows = []
    for y in range(size):
        reach = ARROW_ROWS[y - 2] if 2 <= y < 2 + len(ARROW_ROWS) else 0
        row = []
        for x in range(size):
            offset = x - 4 if direction == "right" else size - 5 - x
            row.append(BLUE if 0 <= offset < reach else DARK)
        rows.append(row)
    return rows


def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bmp(rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    body = b""
    for row in reversed(rows):
        line = bytes(v for p in row for v in reversed(p))
        body += line + b"\x00" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info)) + info + body


# Pictures known under a second name: (collection, alias, drawn file).
ALIASES = [
    ("common", "res/images/date.png", "res/images/calendar.png"),
]


def write_qrc(collection, files):
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '<qresource prefix="/">']
    lines += ["    <file>%s</file>" % path for path in sorted(files)]
    lines += ['    <file alias="%s">%s</file>' % (alias, path) for kind, alias, path in ALIASES if kind == collection]
    lines += ["</qresource>", "</RCC>", ""]
    with open(os.path.join(HERE, collection + ".qrc"), "w") as out:
        out.write("\n".join(lines))


def main():
    collections = {}
    for collection, path, (width, height), colour, *glyph in PICTURES:
        target = os.path.join(HERE, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if glyph and glyph[0] == "band":
            rows = band(width, height, colour)
        elif glyph and glyph[0].startswith("text:"):
            rows = draw_text(pixels(width, height, colour, inset=False), glyph[0][len("text:"):])
        else:
            rows = pixels(width, height, colour)
            if glyph:
                rows = draw_glyph(rows, glyph[0])
        with open(target, "wb") as out:
            out.write(bmp(rows) if path.endswith(".bmp") else png(rows))
        collections.setdefault(collection, []).append(path)
    for collection, path, direction in ARROWS:
        with open(os.path.join(HERE, path), "wb") as out:
            out.write(bmp(arrow(direction)))
        collections.setdefault(collection, []).append(path)
    draw_busy_pictures(collections)
    for collection, files in collections.items():
        write_qrc(collection, files)


# The busy indicator's three layers, 243 x 243 each and drawn over one another:
# a disc, two arrows that turn over it, and a fixed reflection. The upper two
# keep an alpha channel so that the layers below show through.
BUSY = 243
BUSY_PICTURES = [
    ("common", "res/images/progress_background.png", "disc"),
    ("common", "res/images/progress_arrows.png", "arrows"),
    ("common", "res/images/prorgess_reflect.png", "reflect"),
]


def busy_pixel(kind, x, y):
    """RGBA of one pixel of a busy-indicator layer."""
    import math
    c = (BUSY - 1) / 2.0
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy) / c
    if kind == "disc":
        if r > 1.0:
            return (255, 255, 255, 0)
        if r > 0.93:
            return shade(DARK, 0.8) + (255,)
        return shade(BLUE, 0.55 + 0.25 * (1 - r)) + (255,)
    if kind == "arrows":
        # Two arcs of 140 degrees on a ring, each ending in an arrow head.
        angle = math.degrees(math.atan2(dy, dx)) % 360
        for start in (0, 180):
            along = (angle - start) % 360
            if 0.55 <= r <= 0.75 and along < 140:
                return (250, 250, 250, 255)
            if 140 <= along < 165 and 0.45 <= r <= 0.85 and abs(r - 0.65) < 0.2 * (165 - along) / 25:
                return (250, 250, 250, 255)
        return (0, 0, 0, 0)
    if kind == "reflect":
        # A soft highlight over the upper half of the disc.
        if r < 0.9 and dy < 0:
            return (255, 255, 255, int(70 * (-dy / c)))
        return (0, 0, 0, 0)
    return (0, 0, 0, 0)


def png_rgba(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def draw_busy_pictures(collections):
    for collection, path, kind in BUSY_PICTURES:
        rows = [[busy_pixel(kind, x, y) for x in range(BUSY)] for y in range(BUSY)]
        with open(os.path.join(HERE, path), "wb") as out:
            out.write(png_rgba(rows))
        collections.setdefault(collection, []).append(path)
    draw_pill(collections)


# The sync welcome header's demo link sits on a white pill-shaped bar with a
# soft shadow, 342 x 59, stretched over its 361 x 51 frame.
PILL = ("common", "res/images/lien_video_pave.png", (342, 59))


def pill_pixel(x, y, width, height):
    """RGBA of the white bar, its grey rim and its shadow below and to the right."""
    def inside(px, py, grow):
        radius = (height - 10) / 2.0 + grow
        cy = (height - 10) / 2.0 + 2
        left, right = 4 + radius - grow, width - 8 - radius + grow
        cx = min(max(px, left), right)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2
    if inside(x, y, 0):
        return (255, 255, 255, 255) if inside(x, y, -1.5) else (200, 200, 200, 255)
    for depth, alpha in ((1, 90), (2, 60), (3, 35), (4, 15)):
        if inside(x - depth, y - depth, 0.5):
            return (0, 0, 0, alpha)
    return (0, 0, 0, 0)


def draw_pill(collections):
    collection, path, (width, height) = PILL
    rows = [[pill_pixel(x, y, width, height) for x in range(width)] for y in range(height)]
    with open(os.path.join(HERE, path), "wb") as out:
        out.write(png_rgba(rows))
    collections.setdefault(collection, []).append(path)


if __name__ == "__main__":
    main()
