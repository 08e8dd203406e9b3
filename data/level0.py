#!/usr/bin/env python3
"""level0.py: writes level0.tmx, the game's one level, as a Tiled map.

The .tmx is the level's source (open it in Tiled beside level0_tiles.png, which the build
makes with tools/leveltiles); this script is how its first version was laid out, and can
lay it out again after a change here:  python3 data/level0.py data/level0.tmx

The map's cells are codes, not pictures (tile index = code):
  layer "objects":  0x30 walker, 0x31 gunman, 0x32 grenadier, 0x33 tank (the boss),
                    0x40 turn marker for walkers, 0x50 health, 0x51 grenades
  layers "terrain*": a line runs from a start code to the nearest end code of its kind
                    0x90/0xA0 up, 0x91/0xA1 right, 0x92/0xA2 up-right, 0x93/0xA3 down-right
One cell is 8 x 8 pixels. The terrain is laid out below as polylines of "vertices": a
vertex (vx, vy) is the drawn point (8 vx + 8, 8 vy + 8), which is where a line whose start
cell is (vx, vy) begins to be drawn. A wall at vertex column vx sits in cell column vx + 1.
The game feels a line only from the 128-pixel section its start cell lies in, so every
sloped or level line is cut at each section edge; the pieces go to alternating terrain
layers so that a piece can start in the cell where the one before it ends.
"""

import base64
import sys
import zlib

W, H = 640, 60          # cells; 5,120 pixels across, the 480-pixel screen high
SECTION = 16            # cells per section
TERRAIN_LAYERS = 3
GROUND = 52             # vertex row of the base ground: drawn at y 424

# Where the models stand (data/models.txt): a soldier's origin is at its chest, the tank's
# at its rear hull line, both 24 pixels (3 cells) above the bottom of the model. A player
# standing on a ground line has its origin 24 pixels above the line's top, where it is
# felt, so a power-up one cell higher than a soldier's origin sits at the player's chest.
SOLDIER_ROWS = 3
TANK_ROWS = 3
POWERUP_ROWS = 4

WALKER, GUNMAN, GRENADIER, BOSS = 0x30, 0x31, 0x32, 0x33
MARKER, HEALTH, GRENADES = 0x40, 0x50, 0x51
START = {'up': 0x90, 'right': 0x91, 'rise': 0x92, 'fall': 0x93}
STEP = {'up': (0, -1), 'right': (1, 0), 'rise': (1, -1), 'fall': (1, 1)}


class Level:
    def __init__(self):
        self.objects = [[0] * W for _ in range(H)]
        self.terrain = [[[0] * W for _ in range(H)] for _ in range(TERRAIN_LAYERS)]
        self.lines = []      # (layer, kind, start cell, n) as placed
        self.layer_turn = 0

    # ---- terrain -------------------------------------------------------------------------

    def _fits(self, layer, kind, cells):
        grid = self.terrain[layer]
        start, end = cells[0], cells[-1]
        for (x, y) in (start, end):
            if grid[y][x]:
                return False
        end_code = START[kind] + 0x10
        # No end code of this kind inside the new line, and the new end code inside no
        # line of this kind already placed in the layer.
        for (x, y) in cells[1:-1]:
            if grid[y][x] == end_code:
                return False
        for (l, k, s, n) in self.lines:
            if l == layer and k == kind and end in self._cells(k, s, n)[1:-1]:
                return False
        return True

    @staticmethod
    def _cells(kind, start, n):
        dx, dy = STEP[kind]
        return [(start[0] + i * dx, start[1] + i * dy) for i in range(n + 1)]

    def line(self, kind, start, n):
        assert n >= 1
        cells = self._cells(kind, start, n)
        for (x, y) in cells:
            assert 0 <= x < W and 0 <= y < H, (kind, start, n)
        for i in range(TERRAIN_LAYERS):
            layer = (self.layer_turn + i) % TERRAIN_LAYERS
            if self._fits(layer, kind, cells):
                grid = self.terrain[layer]
                grid[start[1]][start[0]] = START[kind]
                grid[cells[-1][1]][cells[-1][0]] = START[kind] + 0x10
                self.lines.append((layer, kind, start, n))
                self.layer_turn = layer + 1
                return
        raise SystemExit('no terrain layer has room for %s at %s' % (kind, start))

    def edge(self, a, b):
        """A drawn edge from vertex a to vertex b: level, 45 degrees, or a wall."""
        (ax, ay), (bx, by) = a, b
        if ax == bx:
            top, bottom = min(ay, by), max(ay, by)
            self.line('up', (ax + 1, bottom), bottom - top)
            return
        assert bx > ax, 'edges run left to right'
        kind = 'right' if ay == by else 'rise' if by < ay else 'fall'
        assert ay == by or abs(by - ay) == bx - ax, 'edges are level or at 45 degrees'
        x, y = ax, ay
        while x < bx:
            # A piece ends at the next section edge, so it starts in one section only.
            nx = min(bx, (x // SECTION + 1) * SECTION)
            ny = y + (nx - x) * STEP[kind][1]
            self.line(kind, (x, y), nx - x)
            x, y = nx, ny

    def polyline(self, vertices):
        for a, b in zip(vertices, vertices[1:]):
            self.edge(a, b)

    # ---- objects -------------------------------------------------------------------------

    def put(self, code, cx, cy):
        assert self.objects[cy][cx] == 0, (code, cx, cy)
        self.objects[cy][cx] = code

    def walker(self, ground_row, left, right, start):
        """A walker patrolling between turn markers in cell columns left and right."""
        row = ground_row + 1 - SOLDIER_ROWS
        self.put(MARKER, left, row)
        self.put(MARKER, right, row)
        self.put(WALKER, start, row)

    def soldier(self, code, ground_row, cx):
        self.put(code, cx, ground_row + 1 - SOLDIER_ROWS)

    def powerup(self, code, ground_row, cx):
        self.put(code, cx, ground_row + 1 - POWERUP_ROWS)

    # ---- output --------------------------------------------------------------------------

    @staticmethod
    def _data(grid):
        raw = b''.join(code.to_bytes(4, 'little') for row in grid for code in (c + 1 if c else 0 for c in row))
        return base64.b64encode(zlib.compress(raw, 9)).decode('ascii')

    def tmx(self):
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<!-- level0: the game\'s one level. Cells hold codes, not pictures; see data/level0.py. -->',
               '<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down"'
               ' width="%d" height="%d" tilewidth="8" tileheight="8" infinite="0" nextlayerid="%d"'
               ' nextobjectid="1">' % (W, H, TERRAIN_LAYERS + 2),
               ' <tileset firstgid="1" name="codes" tilewidth="8" tileheight="8" tilecount="256" columns="16">',
               '  <image source="level0_tiles.png" width="128" height="128"/>',
               ' </tileset>']
        layers = [('objects', self.objects)] + [('terrain%d' % (i + 1), g) for i, g in enumerate(self.terrain)]
        for i, (name, grid) in enumerate(layers):
            out.append(' <layer id="%d" name="%s" width="%d" height="%d">' % (i + 1, name, W, H))
            out.append('  <data encoding="base64" compression="zlib">')
            out.append('   ' + self._data(grid))
            out.append('  </data>')
            out.append(' </layer>')
        out.append('</map>')
        return '\n'.join(out) + '\n'


def ground(level):
    """The ground from the left edge to the level's drawn end, vertex by vertex."""
    g = GROUND
    v = [(0, g), (40, g),                      # the start: flat
         (40, g - 3), (70, g - 3),             # a low wall up
         (76, g - 9), (90, g - 9),             # a slope up to a hill
         (99, g), (119, g)]                    # and down again, to the first pit
    level.polyline(v)
    level.polyline([(119, 59), (119, g)][::-1])  # the pit's near wall, down off the screen
    level.polyline([(127, 59), (127, g)][::-1])
    level.polyline([(127, g), (152, g),
                    (152, g - 4), (172, g - 4),  # a block to jump onto and off
                    (172, g), (202, g),
                    (207, g - 5), (217, g - 5)])
    level.polyline([(217, 59), (217, g - 5)][::-1])
    level.polyline([(227, 59), (227, g - 5)][::-1])
    level.polyline([(227, g - 5), (247, g - 5),
                    (252, g), (292, g)])
    level.polyline([(292, 59), (292, g)][::-1])
    level.polyline([(301, 59), (301, g)][::-1])
    level.polyline([(301, g), (313, g)])       # an island between two pits
    level.polyline([(313, 59), (313, g)][::-1])
    level.polyline([(322, 59), (322, g)][::-1])
    level.polyline([(322, g), (352, g),
                    (360, g - 8), (380, g - 8),  # the long hill
                    (388, g), (418, g),
                    (418, g - 3), (433, g - 3),  # two steps up
                    (433, g - 6), (453, g - 6),
                    (453, g), (478, g)])         # one wall down
    level.polyline([(478, 59), (478, g)][::-1])
    level.polyline([(488, 59), (488, g)][::-1])
    level.polyline([(488, g), (518, g),
                    (522, g - 4), (534, g - 4),  # a last bump before the tank's yard
                    (538, g), (624, g)])           # the tank's yard, where the view stops


def ledges(level):
    """Floating ledges, each with a soldier on it."""
    for (left, right, row) in ((180, 192, GROUND - 9), (276, 288, GROUND - 10), (500, 512, GROUND - 10)):
        level.polyline([(left, row), (right, row)])


def objects(level):
    g = GROUND
    level.walker(g - 3, 44, 68, 56)
    level.powerup(GRENADES, g - 9, 83)
    level.soldier(GUNMAN, g - 9, 188)
    level.walker(g, 129, 150, 140)
    level.walker(g, 174, 200, 190)
    level.soldier(GRENADIER, g - 5, 242)
    level.powerup(HEALTH, g, 256)
    level.walker(g, 254, 271, 262)
    level.walker(g, 273, 290, 284)
    level.soldier(GRENADIER, g - 10, 284)
    level.soldier(GUNMAN, g, 310)
    level.soldier(GUNMAN, g - 8, 376)
    level.powerup(GRENADES, g - 8, 365)
    level.walker(g, 390, 416, 405)
    level.soldier(GUNMAN, g - 6, 449)
    level.powerup(HEALTH, g, 460)
    level.walker(g, 490, 516, 500)
    level.soldier(GRENADIER, g - 10, 508)
    level.powerup(HEALTH, g - 4, 527)
    level.powerup(GRENADES, g, 541)
    level.powerup(GRENADES, g, 546)
    level.put(BOSS, 612, g + 1 - TANK_ROWS)


def main():
    level = Level()
    ground(level)
    ledges(level)
    objects(level)
    path = sys.argv[1] if len(sys.argv) > 1 else 'level0.tmx'
    with open(path, 'w', encoding='ascii') as f:
        f.write(level.tmx())


if __name__ == '__main__':
    main()
