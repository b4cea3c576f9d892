#!/usr/bin/env python3
"""Writes the Valtoria scenario's province event scripts and their list.

    tools/scenario/events.py [start folder]     (default: data/ of the repository)

Writes, under <start folder>/files/Valtoria/ai/events/provinces/:
  ProvList.txt     six lines an entry: label, province, label, the nation that
                   held the province before the conquest, script file, separator
  <script>.txt     the scripts the list names

Between them the scripts use every section ("CONDITION:", "RELATION:",
"CONVOY-CENTER:", "EXISTING UNITS:", "---PROVINCES:") and every key and
keyword the game reads. Lines end in CR LF, as the game's text files do. The
output is byte-for-byte the same on every run.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import world  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
UNIT_ROW = {u[0]: i for i, u in enumerate(world.UNIT_TYPES)}
PROVINCE_ROW = {p[0]: i for i, p in enumerate(world.PROVINCES)}


def holder(province):
    return world.PROVINCES[PROVINCE_ROW[province]][3]


def nation(name):
    for n, row in world.NATIONS.items():
        if row[0] == name:
            return n
    raise KeyError(name)


def condition(*tests):
    lines = ["CONDITION:"]
    for label, who, keyword in tests:
        lines += [label, str(who), keyword]
    return lines + ["-END-"]


def relation(*groups):
    lines = ["RELATION:"]
    for label, a, keyword, b in groups:
        lines += [label, str(a), keyword, str(b)]
    return lines + ["-END-"]


def convoy_centers(*pairs):
    lines = ["CONVOY-CENTER:"]
    for name, direction in pairs:
        lines += [name, direction]
    return lines + ["-END-"]


def existing_units(allied, enemy):
    # The allied group comes first: the line after "ENEMY" closes the section.
    return ["EXISTING UNITS:", "ALLIED", allied, "ENEMY", enemy]


def block(label, province, owner, control, units=()):
    lines = ["PROVINCE:", label, "PROV:", str(PROVINCE_ROW[province]), "OWNER:", str(owner),
             "CONTROL:", str(control)]
    for unit_label, unit, trans, strength in units:
        lines += ["UNIT:", unit_label, "TYP:", str(UNIT_ROW[unit]), "TRANS:", str(trans),
                  "TRANSFER:", "nearest stacks" if trans >= 0 else "new units",
                  "STRENGTH:", str(strength)]
    return lines + ["-END-"]


OSTMARK, ARDENZA, WESTRIA, BOROVIA = 0, 1, 3, 5
HELVARA = nation("Confederation of Helvara")
DANMORA = nation("Kingdom of Danmora")
SERBONIA = nation("Serbonia")
CORVELIA = nation("Corvelia")

# (list label, province, script file, script lines)
SCRIPTS = [
    ("Kaltstadt falls", "Kaltstadt", "kaltstadt.txt",
     ["Kaltstadt, capital of the Ostmark Empire, has fallen.", ""]
     + condition(("Ostmark still holds land", OSTMARK, "EXIST"),
                 ("Helvara has stayed out of the war", HELVARA, "NEUTRAL"),
                 ("a keyword that tests nothing", WESTRIA, "REMEMBER"))
     + relation(("Helvara leans to the winners", HELVARA, "STATUS", 20),
                ("Danmora takes the Ostmark side", DANMORA, "ALLIANCE", 1),
                ("Serbonia sees its chance", SERBONIA, "WAR", OSTMARK),
                ("Corvelia joins Westria", CORVELIA, "ALLIED", WESTRIA))
     + convoy_centers(("NorthAfrica", "MORE"), ("Scandinavia", "LESS"), ("Egypt", "MORE"),
                      ("Iran", "MORE"), ("NorthRussia", "LESS"), ("Atlantis", "MORE"))
     + existing_units("retreat", "new owner")
     + ["", "---PROVINCES:"]
     + block("Wendmark rises against the Ostmark", "Wendmark", OSTMARK, BOROVIA,
             [("partisans", "Infantry Division", -1, 2),
              ("Borovian armour from the nearest fronts", "Light Tank", BOROVIA, 3)])
     + block("Rauhwald goes over", "Rauhwald", OSTMARK, BOROVIA)),
    ("Helvara overrun", "Helvara", "helvara.txt",
     condition(("Helvara is conquered, not absorbed", HELVARA, "NOT EXIST"))
     + relation(("Danmora fears the Allies", DANMORA, "STATUS", -20))
     + existing_units("new owner", "destroyed")
     + ["---PROVINCES:"]
     + block("the Helvaran government returns", "Helvara", HELVARA, HELVARA,
             [("mountain troops in exile", "Mountain Division", -1, 3)])),
    ("Borograd falls", "Borograd", "borograd.txt",
     relation(("Westria stands by Borovia", WESTRIA, "ALLIED", BOROVIA))
     + existing_units("retreat", "retreat")
     + ["---PROVINCES:"]
     + block("Tarsk holds out under Westrian command", "Tarsk", BOROVIA, WESTRIA,
             [("Westrian infantry from the nearest stacks", "Infantry Division", WESTRIA, 4)])),
]


def prov_list():
    lines = []
    for label, province, file_name, _ in SCRIPTS:
        lines += [label, str(PROVINCE_ROW[province]), "held by nation", str(holder(province)),
                  file_name, "----"]
    return lines


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="cp1252", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


def main():
    start = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "data")
    folder = os.path.join(start, "files", "Valtoria", "ai", "events", "provinces")
    write(os.path.join(folder, "ProvList.txt"), prov_list())
    for _, _, file_name, lines in SCRIPTS:
        write(os.path.join(folder, file_name), lines)


if __name__ == "__main__":
    main()
