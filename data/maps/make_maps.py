#!/usr/bin/env python3
"""Writes the six match maps (data/maps/<scene>.json) from the layouts below.

Each layout is built from a few pieces (ground, perimeter, buildings with doorways, containers,
platforms reached by ramps) plus its placements: team spawn points for Delta and Recon, neutral
spawn points, one flag and capture zone per team, cover points beside the cover, health and
ammunition kits, ladders up to decks (a quicker way than the ramp), jump pads onto high cover,
burning ground, and a death zone under the ground that catches anyone who falls out of the map.
Run it after changing a layout: `python3 data/maps/make_maps.py`.
"""
import json
import math
import os

WALL_HEIGHT = 4.0


class Map:
    def __init__(self, name, width, depth, surface="Concrete"):
        self.name = name
        self.width = width  # x extent
        self.depth = depth  # z extent
        self.boxes = []
        self.ramps = []
        self.team_spawns = {"Delta": [], "Recon": []}
        self.neutral_spawns = []
        self.flags = []
        self.cover = []
        self.kits = []
        self.ladders = []
        self.jump_pads = []
        self.damage_areas = []
        self.vehicles = []
        self.death_zones = [{"position": [0, -30, 0], "size": [width + 40, 10, depth + 40]}]
        self.box("Ground", (0, -0.5, 0), (width, 1, depth), surface)
        self.perimeter()

    # ---- geometry
    def box(self, name, centre, size, surface="Concrete", rotation_y=0.0):
        self.boxes.append({"name": name, "position": list(centre), "rotation": [0, rotation_y, 0],
                           "size": list(size), "surface": surface})

    def solid(self, name, x, z, sx, sy, sz, surface="Concrete", base=0.0, rotation_y=0.0):
        """A block standing on the ground (or on `base`)."""
        self.box(name, (x, base + sy / 2, z), (sx, sy, sz), surface, rotation_y)

    def ramp(self, name, x, z, width, height, length, rotation_y=0.0, surface="Concrete", base=0.0):
        """A wedge rising along its local +Z (turned by rotation_y)."""
        self.ramps.append({"name": name, "position": [x, base + height / 2, z], "rotation": [0, rotation_y, 0],
                           "size": [width, height, length], "surface": surface})

    def perimeter(self):
        w, d, t = self.width, self.depth, 1.0
        self.solid("Wall_North", 0, d / 2 + t / 2, w + 2 * t, WALL_HEIGHT, t)
        self.solid("Wall_South", 0, -d / 2 - t / 2, w + 2 * t, WALL_HEIGHT, t)
        self.solid("Wall_East", w / 2 + t / 2, 0, t, WALL_HEIGHT, d)
        self.solid("Wall_West", -w / 2 - t / 2, 0, t, WALL_HEIGHT, d)

    def building(self, name, x, z, sx, sz, height=5.0, door=4.0, doors="NS", surface="Concrete", roof=True):
        """Four walls with a doorway in the middle of the named sides, and a flat roof."""
        t = 0.5
        door_height = min(3.0, height - 0.5)

        def wall_x(label, wz, has_door):  # a wall along x at depth wz
            if not has_door:
                self.solid(f"{name}_{label}", x, wz, sx, height, t, surface)
                return
            seg = (sx - door) / 2
            self.solid(f"{name}_{label}_A", x - (door + seg) / 2, wz, seg, height, t, surface)
            self.solid(f"{name}_{label}_B", x + (door + seg) / 2, wz, seg, height, t, surface)
            self.solid(f"{name}_{label}_Lintel", x, wz, door, height - door_height, t, surface, base=door_height)

        def wall_z(label, wx, has_door):  # a wall along z at width wx
            if not has_door:
                self.solid(f"{name}_{label}", wx, z, t, height, sz, surface)
                return
            seg = (sz - door) / 2
            self.solid(f"{name}_{label}_A", wx, z - (door + seg) / 2, t, height, seg, surface)
            self.solid(f"{name}_{label}_B", wx, z + (door + seg) / 2, t, height, seg, surface)
            self.solid(f"{name}_{label}_Lintel", wx, z, t, height - door_height, door, surface, base=door_height)

        wall_x("N", z + sz / 2, "N" in doors)
        wall_x("S", z - sz / 2, "S" in doors)
        wall_z("E", x + sx / 2, "E" in doors)
        wall_z("W", x - sx / 2, "W" in doors)
        if roof:
            self.box(f"{name}_Roof", (x, height + 0.25, z), (sx + t, 0.5, sz + t), surface)

    def container(self, name, x, z, along_x=True, stacked=False):
        sx, sz = (6.0, 2.5) if along_x else (2.5, 6.0)
        self.solid(name, x, z, sx, 2.6, sz, "Metal")
        if stacked:
            self.solid(name + "_Top", x, z, sx, 2.6, sz, "Metal", base=2.6)
        self.cover_around(x, z, sx, sz)

    def platform(self, name, x, z, sx, sz, height, ramp_side="S", surface="Metal", ramp_width=3.0):
        """A raised deck on a thin slab with a ramp up to it from one side."""
        self.box(name, (x, height - 0.25, z), (sx, 0.5, sz), surface)
        # Supports at the corners, so the space below stays open.
        for cx in (x - sx / 2 + 0.3, x + sx / 2 - 0.3):
            for cz in (z - sz / 2 + 0.3, z + sz / 2 - 0.3):
                self.solid(f"{name}_Post", cx, cz, 0.4, height - 0.5, 0.4, surface)
        length = height * 2.5
        if ramp_side == "S":
            self.ramp(f"{name}_Ramp", x, z - sz / 2 - length / 2, ramp_width, height, length, 0, surface)
        elif ramp_side == "N":
            self.ramp(f"{name}_Ramp", x, z + sz / 2 + length / 2, ramp_width, height, length, 180, surface)
        elif ramp_side == "W":
            self.ramp(f"{name}_Ramp", x - sx / 2 - length / 2, z, ramp_width, height, length, 90, surface)
        else:
            self.ramp(f"{name}_Ramp", x + sx / 2 + length / 2, z, ramp_width, height, length, -90, surface)
        self.cover.append([x, height, z])

    # ---- placements
    def cover_around(self, x, z, sx, sz, gap=1.0):
        """Cover points on the long sides of a block."""
        if sx >= sz:
            self.cover += [[x, 0, z + sz / 2 + gap], [x, 0, z - sz / 2 - gap]]
        else:
            self.cover += [[x + sx / 2 + gap, 0, z], [x - sx / 2 - gap, 0, z]]

    def spawns(self, team, centre_z, xs, facing_y, radius=2.0):
        for x in xs:
            self.team_spawns[team].append({"position": [x, 0.1, centre_z], "rotation": [0, facing_y, 0],
                                           "scatterRadius": radius})

    def neutral(self, points):
        for x, z in points:
            facing = math.degrees(math.atan2(-x, -z))  # towards the centre
            self.neutral_spawns.append({"position": [x, 0.1, z], "rotation": [0, round(facing, 1), 0],
                                        "scatterRadius": 1.5})

    def flag(self, team, x, z, y=0.0):
        self.flags.append({"team": team, "position": [x, y, z], "rotation": [0, 0, 0],
                           "captureZone": {"position": [x, y + 1.5, z], "rotation": [0, 0, 0], "size": [4, 3, 4]}})

    def kit(self, kind, x, z, y=0.0):
        """A map kit ("health" or "ammo"); a taken one is back after 15 s."""
        self.kits.append({"type": kind, "position": [x, y + 0.5, z], "returnTime": 15})

    def ladder(self, name, x, z, height, towards):
        """A ladder standing at (x, z) against a deck `height` high that lies towards `towards`
        ("N", "S", "E" or "W"): climbed from the bottom trigger, left on the deck at the top."""
        dx, dz = {"N": (0, 1), "S": (0, -1), "E": (1, 0), "W": (-1, 0)}[towards]
        self.ladders.append({
            "name": name,
            "points": [[x, 0.5, z], [x, round(height / 2 + 0.5, 2), z], [x + 1.3 * dx, height + 0.5, z + 1.3 * dz]],
            "bottomTrigger": {"position": [x, 0.75, z], "size": [1, 1.5, 1]},
            "topTrigger": {"position": [x + 0.6 * dx, height + 0.75, z + 0.6 * dz], "size": [1, 1.5, 1]}})

    def jump_pad(self, x, z, force):
        """A pad that throws a player up: force 12 clears about 4.5 m, 14 about 6 m."""
        self.jump_pads.append({"position": [x, 0.1, z], "size": [2, 0.2, 2], "force": force})

    def burning(self, x, z, radius=1.5, damage=5):
        """Ground on fire: `damage` every second while a player stands in it."""
        self.damage_areas.append({"type": "Repeting", "position": [x, 0, z], "radius": radius, "damage": damage})

    def vehicle(self, kind, x, z, rotation_y=0.0):
        """A parked vehicle of one of the two kinds, with its seats (local to the vehicle)."""
        self.vehicles.append({"type": kind, "position": [x, 1.0, z], "rotation": [0, rotation_y, 0],
                              **VEHICLE_SEATS[kind]})

    def standard_bases(self, spread=6.0, margin=8.0):
        """Delta spawns at the south end facing north, Recon at the north end facing south."""
        half = self.depth / 2
        xs = [-spread, 0.0, spread]
        self.spawns("Delta", -half + margin, xs, 0)
        self.spawns("Recon", half - margin, xs, 180)

    def check(self):
        """Every spawn circle and flag stands clear of the blocks a player could collide with."""
        def blocked(x, z, radius):
            for b in self.boxes[1:]:  # not the ground
                (bx, by, bz), (sx, sy, sz) = b["position"], b["size"]
                if by - sy / 2 > 2.0:  # roofs, lintels, decks: above head height
                    continue
                if abs(x - bx) < sx / 2 + radius and abs(z - bz) < sz / 2 + radius:
                    return b["name"]
            for r in self.ramps:
                (rx, _, rz), (sx, _, sz) = r["position"], r["size"]
                along_x = abs(r["rotation"][1]) == 90
                ex, ez = (sz, sx) if along_x else (sx, sz)
                if abs(x - rx) < ex / 2 + radius and abs(z - rz) < ez / 2 + radius:
                    return r["name"]
            return None
        for piece in self.boxes + self.ramps:
            assert min(piece["size"]) > 0, f"{self.name}: {piece['name']} has an empty extent"
        points = [(p["position"], p["scatterRadius"]) for team in self.team_spawns.values() for p in team]
        points += [(p["position"], p["scatterRadius"]) for p in self.neutral_spawns]
        points += [(f["position"], 0.5) for f in self.flags]
        points += [(k["position"], 0.3) for k in self.kits if k["position"][1] < 1]
        points += [(p["position"], 1.0) for p in self.jump_pads]
        points += [(a["position"], a["radius"]) for a in self.damage_areas]
        points += [(v["position"], VEHICLE_RADIUS[v["type"]]) for v in self.vehicles]
        for (x, _, z), radius in points:
            hit = blocked(x, z, radius + 0.4)
            assert hit is None, f"{self.name}: point ({x}, {z}) overlaps {hit}"
            assert abs(x) + radius < self.width / 2 and abs(z) + radius < self.depth / 2, f"{self.name}: ({x}, {z}) outside"

    def write(self, scene, directory):
        self.check()
        document = {
            "name": scene,
            "geometry": {"boxes": self.boxes, "ramps": self.ramps},
            "spawns": {"Delta": self.team_spawns["Delta"], "Recon": self.team_spawns["Recon"],
                       "neutral": self.neutral_spawns},
            "flags": self.flags,
            "coverPoints": self.cover,
            "kits": self.kits,
            "ladders": self.ladders,
            "jumpPads": self.jump_pads,
            "deathZones": self.death_zones,
            "damageAreas": self.damage_areas,
        }
        if self.vehicles:
            document["vehicles"] = self.vehicles
        path = os.path.join(directory, scene + ".json")
        with open(path, "w") as out:
            out.write(compact(document) + "\n")
        return path


def seat(x, y, z, exit_x):
    return {"position": [x, y, z], "exitPoint": [exit_x, 0, z]}


# The two kinds of vehicle (data/templates/Vehicle_<kind>.json), with the seats of their
# templates: a light one with one passenger seat and a heavier one with three.
VEHICLE_SEATS = {
    "Light": {"driver": seat(-0.45, 0.1, 0.1, -2.2), "passengers": [seat(0.45, 0.1, 0.1, 2.2)]},
    "Heavy": {"driver": seat(-0.5, 0.3, 1.2, -2.6),
              "passengers": [seat(0.5, 0.3, 1.2, 2.6), seat(-0.5, 0.3, -0.6, -2.6), seat(0.5, 0.3, -0.6, 2.6)]},
}
# Half the length of each kind and some room to open the doors: nothing stands this close.
VEHICLE_RADIUS = {"Light": 2.5, "Heavy": 3.5}


def compact(value, indent=0):
    """JSON with one line per list entry: readable and diff-friendly."""
    pad = " " * indent
    if isinstance(value, dict) and any(isinstance(v, (dict, list)) and v and isinstance(v, list) and
                                       isinstance(v[0], (dict, list)) for v in value.values()):
        items = [f'{pad}  {json.dumps(k)}: {compact(v, indent + 2)}' for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, dict) and any(isinstance(v, dict) for v in value.values()):
        items = [f'{pad}  {json.dumps(k)}: {compact(v, indent + 2)}' for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list) and value and isinstance(value[0], (dict, list)):
        items = [f"{pad}  {json.dumps(v, separators=(', ', ': '))}" for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return json.dumps(value, separators=(", ", ": "))


# ---------------------------------------------------------------- the six layouts

def warehouses():
    """Two long warehouses on the flanks with catwalks inside, container yard in the middle."""
    m = Map("Warehouses", 90, 70)
    m.building("WarehouseWest", -28, 0, 22, 40, height=8, door=5, doors="NSE")
    m.building("WarehouseEast", 28, 0, 22, 40, height=8, door=5, doors="NSW")
    m.platform("CatwalkWest", -33, 0, 8, 14, 4.0, ramp_side="S")
    m.platform("CatwalkEast", 33, 0, 8, 14, 4.0, ramp_side="N")
    for i, z in enumerate((-16, -6, 4, 14)):
        m.container(f"Container_{i}_A", -6, z, along_x=False, stacked=(i % 2 == 0))
        m.container(f"Container_{i}_B", 6, z + 4, along_x=False, stacked=(i % 2 == 1))
    m.container("Container_Gate_D", 0, -21, along_x=True)
    m.container("Container_Gate_R", 0, 21, along_x=True)
    for z in (-8, 8):  # crates inside the halls
        m.solid(f"CrateWest_{z}", -24, z, 2, 1.5, 2, "Wood"); m.cover_around(-24, z, 2, 2)
        m.solid(f"CrateEast_{z}", 24, z, 2, 1.5, 2, "Wood"); m.cover_around(24, z, 2, 2)
    m.standard_bases()
    m.neutral([(-28, -12), (-28, 12), (28, -12), (28, 12), (0, 0), (-12, -28), (12, 28), (0, -10), (0, 10)])
    m.flag("Delta", 0, -31)
    m.flag("Recon", 0, 31)
    m.kit("health", -20, 0); m.kit("health", 20, 0); m.kit("ammo", 0, -10); m.kit("ammo", 0, 10)
    m.kit("health", -33, 0, y=4.0); m.kit("ammo", 33, 0, y=4.0)  # prizes on the catwalks
    m.ladder("CatwalkWestLadder", -33, 7.5, 4.0, "S")
    m.ladder("CatwalkEastLadder", 33, -7.5, 4.0, "N")
    m.jump_pad(-10, 0, 14)  # onto the stacked containers of the yard
    return m


def rooftop():
    """A roof of 60 m a side: stair houses, air-conditioning blocks and a raised helipad."""
    m = Map("Rooftop", 64, 64)
    m.building("StairHouseSouth", -18, -14, 8, 6, height=3.5, door=2.5, doors="E")
    m.building("StairHouseNorth", 18, 14, 8, 6, height=3.5, door=2.5, doors="W")
    m.platform("Helipad", 0, 0, 12, 12, 2.5, ramp_side="W", surface="Concrete", ramp_width=4)
    m.ramp("Helipad_RampEast", 6 + 3.125, 0, 4, 2.5, 6.25, -90)
    for i, (x, z) in enumerate(((-20, 8), (20, -8), (-8, 20), (8, -20), (-24, -24), (24, 24))):
        m.solid(f"AirCon_{i}", x, z, 4, 2, 3, "Metal"); m.cover_around(x, z, 4, 3)
    for i, (x, z) in enumerate(((-10, -8), (10, 8), (-26, 6), (26, -6))):
        m.solid(f"Skylight_{i}", x, z, 5, 1.0, 2.5, "Metal"); m.cover_around(x, z, 5, 2.5)
    for x in (-12, 12):  # low parapets by the bases
        m.solid(f"Parapet_S_{x}", x, -22, 8, 1.1, 0.4); m.cover_around(x, -22, 8, 0.4)
        m.solid(f"Parapet_N_{x}", x, 22, 8, 1.1, 0.4); m.cover_around(x, 22, 8, 0.4)
    m.standard_bases(spread=5, margin=8)
    m.neutral([(-26, 0), (26, 0), (0, -14), (0, 14), (-14, 26), (14, -26), (-26, -14), (26, 14)])
    m.flag("Delta", 0, -29)
    m.flag("Recon", 0, 29)
    m.cover.append([0, 2.5, 0])
    m.kit("health", 0, 0, y=2.5); m.kit("ammo", -14, -14); m.kit("ammo", 14, 14)
    m.kit("health", -26, -6); m.kit("health", 26, 6)
    m.ladder("HelipadNorthLadder", 0, 6.5, 2.5, "S")
    m.ladder("HelipadSouthLadder", 0, -6.5, 2.5, "N")
    m.burning(-20, 12, radius=1.2)  # a leaking air-conditioning unit on fire
    m.burning(20, -12, radius=1.2)
    return m


def city():
    """City blocks around a central plaza, parked cars as street cover."""
    m = Map("City", 110, 90, "Concrete")
    blocks = [(-38, -24), (-38, 0), (-38, 24), (38, -24), (38, 0), (38, 24), (-14, -26), (14, 26)]
    for i, (x, z) in enumerate(blocks):
        m.solid(f"Block_{i}", x, z, 18, 10 + 2 * (i % 3), 14)
        m.cover_around(x, z, 18, 14)
    m.building("Shop", 14, -26, 16, 12, height=4.5, door=3, doors="EW", roof=False)
    m.building("Cafe", -14, 26, 16, 12, height=4.5, door=3, doors="SE")
    m.platform("ShopRoof", 14, -26, 16.5, 12.5, 4.75, ramp_side="N", surface="Concrete")
    m.solid("Fountain", 0, 0, 6, 1.2, 6); m.cover_around(0, 0, 6, 6)
    for i, (x, z, along) in enumerate(((-22, -8, False), (-22, 10, False), (22, -10, False), (22, 8, False),
                                       (0, -16, True), (0, 16, True), (-16, 34, True), (16, -34, True))):
        sx, sz = (4.5, 2) if along else (2, 4.5)
        m.solid(f"Car_{i}", x, z, sx, 1.5, sz, "Metal"); m.cover_around(x, z, sx, sz)
    for i, x in enumerate((-8, 8)):
        m.solid(f"BusStop_{i}", x, 0, 3, 2.4, 0.3, "Metal")
    m.standard_bases(spread=7, margin=8)
    m.neutral([(-24, 0), (24, 0), (0, -8), (0, 8), (-24, -36), (24, 36), (-50, 12), (50, -12), (0, 30), (0, -30)])
    m.flag("Delta", 0, -41)
    m.flag("Recon", 0, 41)
    m.kit("health", 14, -26, y=4.75); m.kit("health", -14, 26); m.kit("ammo", -24, -18); m.kit("ammo", 24, 18)
    m.ladder("ShopRoofLadder", 14, -32.7, 4.75, "N")
    m.burning(0, -22, radius=1.5)  # a burning car wreck in the street
    m.burning(0, 22, radius=1.5)
    m.vehicle("Light", -26, -40, 90); m.vehicle("Light", 26, 40, -90)  # behind the bases' blocks
    m.vehicle("Heavy", -14, 0); m.vehicle("Heavy", 14, 0, 180)  # either side of the plaza
    return m


def base():
    """A military base: bunkers on both sides, sandbag lines, watchtowers and a command post."""
    m = Map("Base", 100, 100, "Dirt")
    m.building("CommandPost", 0, 0, 14, 10, height=4, door=3, doors="NSEW", surface="Concrete", roof=False)
    m.platform("CommandRoof", 0, 0, 14.5, 10.5, 4.25, ramp_side="E", surface="Concrete")
    m.building("BunkerDelta", -24, -34, 12, 8, height=3, door=3, doors="N")
    m.building("BunkerRecon", 24, 34, 12, 8, height=3, door=3, doors="S")
    for i, (x, z, side) in enumerate(((-40, -20, "N"), (40, 20, "S"), (-40, 30, "E"), (40, -30, "W"))):
        m.platform(f"Watchtower_{i}", x, z, 4, 4, 5.0, ramp_side=side, surface="Wood", ramp_width=2)
    for i, (x, z, along) in enumerate(((-16, -14, True), (16, 14, True), (-30, 0, False), (30, 0, False),
                                       (0, -24, True), (0, 24, True), (-14, 20, True), (14, -20, True))):
        sx, sz = (6, 1) if along else (1, 6)
        m.solid(f"Sandbags_{i}", x, z, sx, 1.2, sz, "Dirt"); m.cover_around(x, z, sx, sz)
    for i, (x, z) in enumerate(((-12, -30), (12, 30), (-44, 44), (44, -44))):
        m.solid(f"FuelTank_{i}", x, z, 4, 3, 4, "Metal"); m.cover_around(x, z, 4, 4)
    m.standard_bases(spread=8, margin=7)
    m.neutral([(-20, 0), (20, 0), (0, -14), (0, 14), (-36, -40), (36, 40), (-44, 10), (44, -10), (-10, 30), (10, -30)])
    m.flag("Delta", -24, -40)
    m.flag("Recon", 24, 40)
    m.kit("health", -24, -34); m.kit("health", 24, 34); m.kit("ammo", -20, 8); m.kit("ammo", 20, -8)
    m.kit("health", 0, 0, y=4.25)
    m.ladder("CommandRoofLadder", -7.7, 3.5, 4.25, "E")  # beside the west doorway
    m.burning(-12, -25, radius=1.5, damage=8)  # spilled fuel by the tanks
    m.burning(12, 25, radius=1.5, damage=8)
    m.vehicle("Light", 22, -40, -90); m.vehicle("Light", -22, 40, 90)  # across from each bunker
    m.vehicle("Heavy", -30, -12); m.vehicle("Heavy", 30, 12, 180)  # on the flanks
    return m


def hangar():
    """A big open-ended hangar with a parked plane and an upper gantry, aprons outside."""
    m = Map("Hangar", 100, 80, "Concrete")
    m.building("Hangar", 0, 0, 40, 30, height=12, door=16, doors="NS", surface="Metal")
    m.platform("GantryWest", -15, 0, 6, 10, 3.5, ramp_side="N")
    m.platform("GantryEast", 15, 0, 6, 10, 3.5, ramp_side="S")
    m.solid("PlaneBody", 0, 0, 4, 3, 16, "Metal"); m.cover_around(0, 0, 4, 16)
    m.solid("PlaneWings", 0, 2, 18, 0.5, 4, "Metal", base=2.0)
    m.solid("PlaneTail", 0, -8, 8, 0.5, 2, "Metal", base=3.0)
    for i, (x, z) in enumerate(((-38, -10), (38, 10), (-30, 24), (30, -24))):
        m.building(f"Workshop_{i}", x, z, 10, 8, height=4, door=3, doors="EW")
    for i, (x, z) in enumerate(((-14, -24), (14, 24), (-22, 30), (22, -30), (-12, 26), (12, -26))):
        m.solid(f"Cargo_{i}", x, z, 3, 2, 3, "Wood"); m.cover_around(x, z, 3, 3)
    m.container("Container_West", -44, 8, along_x=False, stacked=True)
    m.container("Container_East", 44, -8, along_x=False, stacked=True)
    m.standard_bases(spread=5, margin=9)
    m.neutral([(-30, 0), (30, 0), (0, -20), (0, 20), (-38, -30), (38, 30), (-10, 8), (10, -8)])
    m.flag("Delta", 0, -37)
    m.flag("Recon", 0, 37)
    m.kit("health", -38, -10); m.kit("health", 38, 10); m.kit("ammo", -15, 0, y=3.5); m.kit("ammo", 15, 0, y=3.5)
    m.ladder("GantryWestLadder", -15, -5.7, 3.5, "N")
    m.ladder("GantryEastLadder", 15, 5.7, 3.5, "S")
    m.jump_pad(-10.5, 7, 12); m.jump_pad(10.5, -3, 12)  # up beside the plane's wings
    m.vehicle("Light", -28, -30, 90); m.vehicle("Light", 28, 30, -90)  # on the aprons
    m.vehicle("Heavy", -28, 10); m.vehicle("Heavy", 28, -10, 180)
    return m


def factory():
    """Machine halls with conveyor lines, a mezzanine floor and chimneys in the yard."""
    m = Map("Factory", 90, 80, "Concrete")
    m.building("Hall", 0, 0, 44, 34, height=9, door=5, doors="NSEW", surface="Metal")
    m.platform("Mezzanine", -12, 6, 16, 10, 4.0, ramp_side="S")
    m.platform("ControlRoom", 14, -8, 10, 8, 4.0, ramp_side="N")
    for i, z in enumerate((-10, 0, 10)):
        m.solid(f"Conveyor_{i}", 4, z, 14, 1.1, 1.6, "Metal"); m.cover_around(4, z, 14, 1.6)
    for i, (x, z) in enumerate(((-16, -10), (18, 10), (-4, -12), (8, 13))):
        m.solid(f"Press_{i}", x, z, 3, 3.2, 3, "Metal"); m.cover_around(x, z, 3, 3)
    for i, (x, z) in enumerate(((-36, -26), (36, 26))):
        m.solid(f"Chimney_{i}", x, z, 3, 14, 3, "Concrete"); m.cover_around(x, z, 3, 3)
    for i, (x, z) in enumerate(((-34, 10), (34, -10), (-28, 28), (28, -28))):
        m.solid(f"Pallets_{i}", x, z, 4, 1.5, 3, "Wood"); m.cover_around(x, z, 4, 3)
    m.container("Container_Yard_S", -12, -28, along_x=True)
    m.container("Container_Yard_N", 12, 28, along_x=True)
    m.standard_bases(spread=5, margin=9)
    m.neutral([(-30, 0), (30, 0), (0, -6), (0, 6), (-24, -30), (24, 30), (-40, 30), (40, -30)])
    m.flag("Delta", 0, -37)
    m.flag("Recon", 0, 37)
    m.kit("health", -12, 6, y=4.0); m.kit("health", 24, 0); m.kit("ammo", -24, 0); m.kit("ammo", 14, -8, y=4.0)
    m.ladder("MezzanineLadder", -12, 11.7, 4.0, "S")
    m.ladder("ControlRoomLadder", 14, -12.7, 4.0, "N")
    m.burning(-16, -6, radius=1.2, damage=8)  # molten metal by the presses
    m.burning(18, 6, radius=1.2, damage=8)
    return m


SCENES = {"Warehouses": warehouses, "Rooftop": rooftop, "CityDay": city, "BaseDay": base,
          "Hangar": hangar, "Factory": factory}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for scene, build in SCENES.items():
        print(build().write(scene, here))
