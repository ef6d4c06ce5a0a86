"""Names the computer-controlled creatures wear: playful, short enough for the name field, and
none of them a real person's."""

NAMES = """
Sir Wobbles
Captain Crumb
Noodle
Biscuit
Pickle
Mochi
Jellybean
Waffles
Sprinkles
Gizmo
Bloop
Fuzzball
Potato Pal
Bean Bag
Puddles
Muffin Top
Chonky
Zippy
Squeak
Dumpling
Lil Boom
Egg Master
Yolkster
Omelette
Scrambles
Sunny Side
Hatchling
Eggsplode
Shell Shock
Boom Bloom
Kaboomba
Fuse Box
Tick Tock
Popcorn
Fizzle
Crackers
Sizzle
Rumble
Thunderbun
Blip
Pixel
Glitch
Byte Size
Ctrl Z
Lagzilla
Noob Slayer
Pro Nibbler
Snack Attack
Hungry Hog
Munchkin
Crunchy
Gobbler
Nom Nom
Chompers
Big Appetite
Pellet Pal
Crumb Hunter
Speedy Sock
Turbo Toad
Zoomer
Dasher
Rocket Pants
Slow Snail
Sleepy Sloth
Grumpy Cloud
Happy Blob
Wiggles
Jiggles
Bubblegum
Cotton Candy
Marshmallow
Gumdrop
Lollipop
Toffee
Caramel
Peanut
Pretzel
Nacho
Taco Tuesday
Spud
Radish
Turnip
Broccolo
Kale Storm
Mr Sprinkle
Lady Fluff
Baron Bounce
Duke Doodle
Count Crumble
Queen Quack
King Pudding
Prince Puff
Dr Boing
Professor Pip
Agent Egg
Ninja Nugget
Space Cadet
Star Nugget
Moon Muffin
Comet
Nebula
Orbit
Wobble Bot
Robo Rolly
Mega Mop
Tiny Titan
Giant Gnat
Bouncy Castle
Pogo
Yo-Yo
Kazoo
Banjo
Tuba Tim
Fluffernutter
Snugglebug
Dizzy Daisy
Cuddle Cannon
Zorvo Junior
Zorvlet
Zorvinator
""".strip().splitlines()


def check():
    problems = []
    if len(NAMES) < 100:
        problems.append(f"only {len(NAMES)} bot names")
    if len(set(NAMES)) != len(NAMES):
        problems.append("a bot name is listed twice")
    for name in NAMES:
        if not name or len(name.encode()) > 16 or not name.isascii() or "\r" in name or "\n" in name:
            problems.append(f"bot name {name!r} is empty, too long or not plain text")
    return problems


def write(path):
    # Every name is followed by CR LF, the line end the game's reader splits at.
    with open(path, "wb") as f:
        f.write("".join(name + "\r\n" for name in NAMES).encode("ascii"))
