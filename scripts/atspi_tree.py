#!/usr/bin/python3
"""Walks the accessible tree that zant-test puts on the AT-SPI bus, as a
screen reader sees it, and checks what a reader needs.

    /usr/bin/python3 scripts/atspi_tree.py PROGRAM

Run it inside a D-Bus session with an X display (scripts/atspi-check.sh
sets both up). It starts PROGRAM, prints the password window's tree, opens
a message box with a wrong password, walks the examinee's way to the
question window through the bus alone (text is set and buttons pressed
through the AT-SPI interfaces), prints the question window's tree before
and after the first press, listens to the events while the clock runs, and
presses F2, and answers the rest to print the results window. Exit status 0 when every check held, 1 otherwise.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "zant-test"
failures = []


def check(condition, what):
    print(("  ok: " if condition else "  FAILED: ") + what)
    if not condition:
        failures.append(what)


def pump(seconds):
    """Lets the bus deliver events for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        pump(0.1)
    return None


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP_NAME:
            return app
    return None


def states_of(node):
    wanted = [
        ("focused", pyatspi.STATE_FOCUSED),
        ("focusable", pyatspi.STATE_FOCUSABLE),
        ("editable", pyatspi.STATE_EDITABLE),
        ("read-only", pyatspi.STATE_READ_ONLY),
        ("checked", pyatspi.STATE_CHECKED),
    ]
    state = node.getState()
    names = [name for name, s in wanted if state.contains(s)]
    if not state.contains(pyatspi.STATE_SENSITIVE):
        names.append("insensitive")
    if not state.contains(pyatspi.STATE_SHOWING):
        names.append("not showing")
    return names


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def describe(node):
    parts = [node.getRoleName(), repr(node.name)]
    if node.description:
        parts.append("description=" + repr(node.description))
    text = text_of(node)
    if text is not None:
        parts.append("text=" + repr(text))
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            targets = [relation.getTarget(i).name for i in range(relation.getNTargets())]
            parts.append("labelled-by=" + repr(targets))
    states = states_of(node)
    if states:
        parts.append("[" + ", ".join(states) + "]")
    return " ".join(parts)


def print_tree(node, depth=0):
    print("    " * depth + describe(node))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            print_tree(child, depth + 1)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def window_showing(app, predicate):
    """A showing window of the program that the predicate accepts. A window
    may go while it is looked at; it then counts as not there."""
    try:
        for window in children(app):
            if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                if predicate(window):
                    return window
    except GLib.GError:
        pass
    return None


def find(node, role, name=None):
    """The first node below node, depth first, of the role (and name)."""
    for child in children(node):
        if child is None:
            continue
        if child.getRole() == role and (name is None or child.name == name):
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return
    action.doAction(0)


def key(keysym_name):
    keycode = {"F2": 68}[keysym_name]
    pyatspi.Registry.generateKeyboardEvent(keycode, None, pyatspi.KEY_PRESSRELEASE)


def main():
    program = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               QT_QPA_PLATFORM="xcb")
    started = time.monotonic()
    events = []

    def record(event):
        try:
            source = event.source.name
            role = event.source.getRoleName()
        except Exception:  # the object may be gone already
            source, role = "?", "?"
        events.append((event.type, role, source, event.any_data, event.detail1, round(time.monotonic() - started, 2)))

    pyatspi.Registry.registerEventListener(
        record, "object:property-change:accessible-name",
        "object:property-change:accessible-description", "object:text-changed",
        "object:state-changed:focused", "object:state-changed:showing", "object:announcement")
    # The registry knows the listener before the program asks which events
    # anyone listens to.
    pump(0.5)
    proc = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
    try:
        app = wait_for(find_app)
        if app is None:
            print("the program did not appear on the accessibility bus")
            return 1

        # --- the password window ---
        password = wait_for(lambda: window_showing(
            app, lambda w: find(w, pyatspi.ROLE_PASSWORD_TEXT) is not None))
        print("\n## Password window\n")
        print_tree(password)
        box = find(password, pyatspi.ROLE_PASSWORD_TEXT)
        check(box.name == "Введите пароль", "the password box is password text named by its label")

        # A wrong password: the message box reads with its text. Without an
        # installation every password is refused.
        box.queryEditableText().setTextContents("12345")
        check("12345" not in (text_of(box) or ""), "the typed password is not given away")
        press(find(password, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        alert = wait_for(lambda: window_showing(app, lambda w: w.getRole() == pyatspi.ROLE_ALERT))
        print("\n## Message box\n")
        print_tree(alert)
        check(alert is not None and any(c.name == "Неверный пароль!" for c in children(alert)),
              "the message box is an alert whose label reads its text")
        press(find(alert, pyatspi.ROLE_PUSH_BUTTON))
        wait_for(lambda: window_showing(app, lambda w: w.getRole() == pyatspi.ROLE_ALERT) is None)

        # The examinee's way: an empty password, then a surname.
        box.queryEditableText().setTextContents("")
        press(find(password, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        surname_window = wait_for(lambda: window_showing(
            app, lambda w: find(w, pyatspi.ROLE_TEXT) is not None and
            find(w, pyatspi.ROLE_PASSWORD_TEXT) is None))
        surname = find(surname_window, pyatspi.ROLE_TEXT)
        check(surname.name == "Введите Вашу фамилию", "the surname box is named by its label")
        surname.queryEditableText().setTextContents("Иванов")
        press(find(surname_window, pyatspi.ROLE_PUSH_BUTTON, "OK"))

        # --- the question window ---
        question = wait_for(lambda: window_showing(
            app, lambda w: find(w, pyatspi.ROLE_RADIO_BUTTON) is not None))
        pump(0.5)
        print("\n## Question window, before the first press\n")
        print_tree(question)
        check(question.description == "20 вопросов, 15 минут. Для начала теста нажмите ОК",
              "the window's description is the count, the limit and the prompt")

        ok = find(question, pyatspi.ROLE_PUSH_BUTTON, "OK")
        events.clear()
        press(ok)
        wait_for(lambda: find(question, pyatspi.ROLE_TEXT, "Вопрос") is not None and
                 text_of(find(question, pyatspi.ROLE_TEXT, "Вопрос")) != "Для начала теста нажмите ОК\n")
        pump(0.5)
        print("\n## Question window, after the first press\n")
        print_tree(question)
        shown = text_of(find(question, pyatspi.ROLE_TEXT, "Вопрос"))
        check(ok.description == shown, "OK's description is the question shown")
        # What a reader is told, once: from Qt 6.8 on an announcement; before,
        # a notification named with the message is shown. The descriptions
        # change quietly: a reader would speak a focused control's new one.
        def message(e):
            if e[0] == "object:announcement":
                return str(e[3])
            if e[0] == "object:state-changed:showing" and e[1] == "notification" and e[4] == 1:
                return e[2]
            return None
        said = [message(e) for e in events if message(e) is not None]
        print("\nthe press told the reader: %r" % said)
        check(len(said) == 1 and said[0].startswith("Вопрос 1 из 20. " + shown) and
              "A: " in said[0] and said[0].endswith("Отмечен вариант A"),
              "the number, the question, the options and the checked one are said once")
        check(not [e for e in events if e[0] == "object:property-change:accessible-description"],
              "no description change is raised")
        for letter in "ABCD":
            option = find(question, pyatspi.ROLE_RADIO_BUTTON, "Вариант " + letter)
            text = find(question, pyatspi.ROLE_TEXT, "Текст варианта " + letter)
            check(option is not None and text is not None and option.description == text_of(text)
                  and option.description != "",
                  "option " + letter + " is named and described by its text")
            states = text.getState()
            check(states.contains(pyatspi.STATE_READ_ONLY) and
                  not states.contains(pyatspi.STATE_FOCUSABLE) and
                  states.contains(pyatspi.STATE_SENSITIVE),
                  "option text " + letter + " is read-only, sensitive and not focusable")

        # The clock runs: nothing it raises may interrupt speech.
        clock = [c for c in children(question) if c.name == "Время до конца теста"][-1]
        first = text_of(clock)
        events.clear()
        pump(2.5)
        later = text_of(clock)
        print("\nthe clock read %r, 2.5 s later %r; events meanwhile: %r"
              % (first, later, [e[:3] for e in events]))
        check(first != later, "the clock's text follows the time")
        check(not events, "the running clock raises no event")

        # F2: the time on demand. Should the window manager have left the
        # window inactive, a click on the clock's caption (which takes no
        # focus) activates it.
        if not wait_for(lambda: ok.getState().contains(pyatspi.STATE_FOCUSED), 3.0):
            caption = [c for c in children(question) if c.name == "Время до конца теста"][0]
            box = caption.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2,
                                                "b1c")
            wait_for(lambda: ok.getState().contains(pyatspi.STATE_FOCUSED), 3.0)
        check(ok.getState().contains(pyatspi.STATE_FOCUSED), "OK has the focus after the press")
        events.clear()
        key("F2")
        pump(1.0)
        print("\nafter F2: %r" % [(e[0], e[1], e[2], e[4]) for e in events])
        said = [message(e) for e in events if message(e) is not None]
        check(len(said) == 1 and said[0].startswith("Осталось 14 минут "),
              "F2 says the time left once")
        check(not [e for e in events if e[0] == "object:state-changed:focused"] and
              ok.getState().contains(pyatspi.STATE_FOCUSED), "F2 leaves the focus on OK")
        check(clock.description.startswith("Осталось 14 минут "),
              "the clock's description is the time left")

        # Through the rest of the questions to the results window.
        for _ in range(30):
            results = window_showing(app, lambda w: w.name == "Результат теста")
            if results is not None:
                break
            before = text_of(find(question, pyatspi.ROLE_TEXT, "Вопрос"))
            press(ok)
            wait_for(lambda: window_showing(app, lambda w: w.name == "Результат теста") or
                     text_of(find(question, pyatspi.ROLE_TEXT, "Вопрос")) != before, 5.0)
        print("\n## Results window\n")
        if results is not None:
            print_tree(results)
        check(results is not None and
              results.description.startswith("Правильных ответов ") and
              " из 20, оценка " in results.description,
              "the results window reads the count out of the total and the grade as its description")
    finally:
        proc.terminate()
        proc.wait(5)
    print("\n%d check(s) failed; %.1f s" % (len(failures), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
