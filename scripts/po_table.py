#!/usr/bin/env python3
"""The message catalogue's tools.

  po_table.py table OUT.h ZH_CN.po EN.po
      writes the catalogue's table, a C++ header, from the two .po files.
  po_table.py check MESSAGES.pot ZH_CN.po EN.po
      compares the texts marked in the sources (xgettext's .pot of them) with the .po files:
      every marked text translated in exactly one of them, with the same %1 ... %9, and no
      translation of a text that the sources no longer mark. Prints each fault; fails on any.
"""
import re
import sys

ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '"': '"', '\\': '\\', 'a': '\a', 'b': '\b',
           'f': '\f', 'v': '\v', '?': '?', "'": "'"}


def unescape(text):
    out, at = [], 0
    while at < len(text):
        c = text[at]
        if c != '\\':
            out.append(c)
            at += 1
            continue
        e = text[at + 1]
        if e in ESCAPES:
            out.append(ESCAPES[e])
            at += 2
        elif e == 'x':
            digits = re.match(r'[0-9a-fA-F]+', text[at + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            at += 2 + len(digits)
        else:
            digits = re.match(r'[0-7]{1,3}', text[at + 1:]).group(0)
            out.append(chr(int(digits, 8)))
            at += 1 + len(digits)
    return ''.join(out)


def read_po(path):
    """The entries of a .po file as (msgid, msgstr, fuzzy, line), the header left out."""
    entries, current, field, fuzzy, line_no = [], None, None, False, 0

    def close():
        if current is not None and current['msgid']:
            entries.append((current['msgid'], current['msgstr'], current['fuzzy'],
                            current['line']))

    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if line.startswith('#,') and 'fuzzy' in line:
                fuzzy = True
            if not line or line.startswith('#'):
                continue
            m = re.match(r'(msgid|msgstr)\s+"(.*)"$', line)
            if m:
                if m.group(1) == 'msgid':
                    close()
                    current = {'msgid': '', 'msgstr': '', 'fuzzy': fuzzy, 'line': number}
                    fuzzy = False
                field = m.group(1)
                current[field] += unescape(m.group(2))
                continue
            m = re.match(r'"(.*)"$', line)
            if not m or current is None:
                sys.exit(f'{path}:{number}: not a line of a .po file: {line}')
            current[field] += unescape(m.group(1))
    close()
    return entries


def cxx_literal(text):
    out = []
    for byte in text.encode('utf-8'):
        c = chr(byte)
        if c in '"\\' or byte < 0x20 or byte >= 0x7F:
            out.append('\\%03o' % byte)
        else:
            out.append(c)
    return '"' + ''.join(out) + '"'


def table(out_path, zh_path, en_path):
    lines = ['// Made by scripts/po_table.py from po/zh_CN.po and po/en.po: do not edit.',
             '#pragma once', '', '#include <string_view>', '', 'namespace pointtool {',
             'namespace {', '',
             'struct CatalogueEntry {', '  std::string_view msgid, msgstr;', '};', '']
    for name, path in (('kChinese', zh_path), ('kEnglish', en_path)):
        entries = sorted(((i, s) for i, s, fuzzy, _ in read_po(path) if s and not fuzzy),
                         key=lambda e: e[0].encode('utf-8'))
        lines.append(f'constexpr CatalogueEntry {name}[] = {{')
        for msgid, msgstr in entries:
            lines.append(f'    {{{cxx_literal(msgid)}, {cxx_literal(msgstr)}}},')
        lines += ['};', '']
    lines += ['}  // namespace', '}  // namespace pointtool', '']
    text = '\n'.join(lines)
    try:
        with open(out_path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write(text)


def places(text):
    return sorted(set(re.findall(r'%[1-9]', text)))


def check(pot_path, zh_path, en_path):
    marked = {msgid for msgid, _, _, _ in read_po(pot_path)}
    faults = []
    held = {}
    for path in (zh_path, en_path):
        for msgid, msgstr, fuzzy, line in read_po(path):
            where = f'{path}:{line}'
            if msgid in held.get(path, {}):
                faults.append(f'{where}: translated twice: {msgid!r}')
            held.setdefault(path, {})[msgid] = msgstr
            if not msgstr or fuzzy:
                faults.append(f'{where}: no translation: {msgid!r}')
            elif places(msgid) != places(msgstr):
                faults.append(f'{where}: places {places(msgstr)} in the translation, '
                              f'{places(msgid)} in the text: {msgid!r}')
            if msgid not in marked:
                faults.append(f'{where}: not marked in the sources any more: {msgid!r}')
    for msgid in sorted(marked):
        count = sum(msgid in held.get(path, {}) for path in (zh_path, en_path))
        if count != 1:
            faults.append(f'marked text in {count} catalogues, not one: {msgid!r}')
    for fault in faults:
        print(fault)
    print(f'{len(marked)} marked texts, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    if len(sys.argv) == 5 and sys.argv[1] == 'table':
        table(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] == 'check':
        sys.exit(check(*sys.argv[2:]))
    else:
        sys.exit(__doc__)
