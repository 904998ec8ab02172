#!/usr/bin/env python3
# Prints the screen-reader tree of the running Vantoro window (role, name, enabled,
# label relation). Needs python3-pyatspi and an accessibility bus; for example:
#   xvfb-run -a dbus-run-session -- bash -c "/usr/libexec/at-spi-bus-launcher --launch-immediately &
#     QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/app/vantoro & python3 scripts/a11y_tree.py; kill %2"
import pyatspi, time
time.sleep(4)
desktop = pyatspi.Registry.getDesktop(0)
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
for app in desktop:
    if app and 'antoro' in (app.name or ''):
        out=[]; walk(app, 0, out); print('\n'.join(out))
