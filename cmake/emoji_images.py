"""Takes the colour pictures out of a colour bitmap font (CBDT: one PNG per glyph) so that the
program decodes them itself, with no PNG support needed in FreeType.
   emoji_images.py <font.ttf> <output>
Output: per glyph, its code point and the PNG's length (each 4 bytes, little-endian), then
the PNG; ordered by code point."""
import struct
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
strike = font["CBDT"].strikeData[-1]  # the largest
with open(sys.argv[2], "wb") as out:
    for code_point, name in sorted(font.getBestCmap().items()):
        glyph = strike.get(name)
        if glyph is None or not hasattr(glyph, "imageData"):
            continue
        png = glyph.imageData
        out.write(struct.pack("<II", code_point, len(png)))
        out.write(png)
