#!/usr/bin/env python3
# Prints the screen-reader tree of the running Vantoro window (role, name, enabled,
# label relation). Needs python3-pyatspi and an accessibility bus; for example:
#   xvfb-run -a dbus-run-session -- bash -c "/usr/libexec/at-spi-bus-launcher --launch-immediately &
#     QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/app/vantoro & python3 scripts/a11y_tree.py; kill %2"
# With --press NAME (repeatable) it then presses the control of that name, as a
# screen reader does, and prints the tree again: for example --press 添加 shows
# the add drop-down's entries, --press 重命名 the rename box of the selected row.
import argparse, time
import pyatspi

parser = argparse.ArgumentParser()
parser.add_argument('--wait', type=float, default=4, help='seconds to give the program to start')
parser.add_argument('--press', action='append', default=[], help='name of a control to press, then print again')
args = parser.parse_args()

def walk(node, depth, out):
    try:
        role = node.getRoleName(); name = node.name
        st = node.getState()
        enabled = st.contains(pyatspi.STATE_ENABLED)
        showing = st.contains(pyatspi.STATE_SHOWING)
        rel = ''
        for r in node.getRelationSet():
            if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                rel = ' labelled-by=' + r.getTarget(0).name
        out.append('%s%s "%s"%s%s%s' % ('  '*depth, role, name, '' if enabled else ' [disabled]', '' if showing else ' [hidden]', rel))
        if role in ('table cell',) : return
        for i in range(min(node.childCount, 60)):
            walk(node.getChildAtIndex(i), depth+1, out)
    except Exception as e:
        out.append('  '*depth + 'ERR ' + str(e))

def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app and 'antoro' in (app.name or ''):
            return app
    return None

def find(node, name, depth=0):
    try:
        if node.name == name and node.queryAction().nActions > 0:
            return node
    except NotImplementedError:
        pass
    if depth > 30:
        return None
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), name, depth + 1)
        if found:
            return found
    return None

def dump(title):
    app = program()
    if not app:
        print('no Vantoro program on the accessibility bus')
        return
    out = []; walk(app, 0, out)
    print(title); print('\n'.join(out))

time.sleep(args.wait)
dump('== the tree')
for name in args.press:
    node = find(program(), name)
    if not node:
        print('== nothing named %s to press' % name)
        continue
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    started = time.time()
    action.doAction(0)
    print('== pressed %s (%s): returned after %.0f ms' % (name, names[0], (time.time() - started) * 1000))
    time.sleep(1)
    dump('== the tree after pressing %s' % name)
