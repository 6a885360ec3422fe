"""pick: a person's picks, in a window on an X server of its own (Xvfb) without --frames: once the
warm-up is over, xdotool clicks the second choice of the greeting's offer where the font and camera
model puts its text in the window, and the greeting takes the "Goodbye." branch at once; then it
presses 1 when the graph offers its choices, and the graph takes the first; the script picks
nothing itself after the offer clicked, and the game quits on an interrupt with status 0; the
search for its window meets window churn (window_churn.py), which ends once the window is found.
It clicks whichever of the greeting's two offers a click can still answer (the second where the
script picked the first itself)."""

import os

from runs.common import (Offer, PICK_GRAPH, PICK_GREETING, WARM_UP, WindowChurn, XServer, box_middle, check, check_span,
                         choice_box, end_person, game_window, person_environment, start_person, wait_for_frame, xdotool)


def check_pick(args, work, entries):
    server = XServer()
    if not check(server.display is not None, "pick: Xvfb did not start"):
        server.stop()
        return
    game, console = start_person(args, person_environment(work, "pick", server.display), work)
    # The search meets window churn all the while: it must find the window all the same.
    churn = WindowChurn(server.display)
    try:
        window = game_window(server.display, "pick", churn)
        check(window is not None, "pick: no window opened")
        # The warm-up frames read no clicks: the offer is picked once they are over.
        wait_for_frame(console, WARM_UP + 1, game)
        offer = console.open_offer(game, (Offer.GREETING,))
        if window and check(offer is not None, "pick: no offer of the greeting was left to pick"):
            geometry = dict(line.split("=", 1) for line in
                            xdotool(server.display, "getwindowgeometry", "--shell", window).split() if "=" in line)
            width, height = int(geometry.get("WIDTH", 1024)), int(geometry.get("HEIGHT", 768))
            x, y = box_middle(choice_box(entries, width, height, "choice_2", "2. Goodbye."))
            print("pick: the window is %d x %d; a click at (%d, %d) on \"2. Goodbye.\"" % (width, height, x, y))
            sent = console.frame()
            xdotool(server.display, "mousemove", "--window", window, str(x), str(y), "click", "1")
            end = console.wait_for(offer.index, PICK_GREETING[1], game)
            if check(end is not None, "pick: the greeting did not end"):
                check_span(console, offer.index + 1, end, offer.span, sent)
                offer = console.wait_for(end, PICK_GRAPH[0], game)
                if check(offer is not None, "pick: the graph offered no choices"):
                    sent = console.frame()
                    xdotool(server.display, "windowfocus", "--sync", window, "key", "--clearmodifiers", "1")
                    end = console.wait_for(offer, PICK_GRAPH[1], game)
                    if check(end is not None, "pick: the graph's choices did not end"):
                        check_span(console, offer, end, PICK_GRAPH, sent)
    finally:
        churn.stop()
        end_person(game, console, os.path.join(work, "pick-console.txt"), "pick")
        server.stop()
