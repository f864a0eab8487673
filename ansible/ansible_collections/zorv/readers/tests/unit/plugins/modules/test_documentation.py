# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

# Each module's documentation held against what the module takes and does, the way
# ansible-test's validate-modules holds them (that test needs packages from PyPI): the options
# as ansible-doc shows them (with the shared fragment) against the arguments the module
# gives AnsibleModule, the attributes, authors and license header the collection guidelines
# ask for, the return values' form, and examples that name only options the module takes.
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

import yaml

from module_runner import HERE

from ansible.module_utils import basic
from ansible_collections.zorv.readers.plugins.modules import firmware_update, reader_info

COLLECTIONS = os.path.abspath(os.path.join(HERE, *(['..'] * 7)))
COLLECTION = os.path.join(COLLECTIONS, 'ansible_collections', 'zorv', 'readers')
MODULES = (('firmware_update', firmware_update), ('reader_info', reader_info))

# validate-modules' own forms: an author line, option names that must say whether they are
# logged, the types of return values.
AUTHOR = re.compile(r'^\w.*(\(@([\w-]+)\)|!UNKNOWN)(?![\w.])')
SECRET_NAME = re.compile(r'(?:^|_)(?:auth|pass|password|passwd|passphrase|key|secret|token)(?:_|$)')
RETURN_TYPES = ('bool', 'complex', 'dict', 'float', 'int', 'list', 'raw', 'str')
ATTRIBUTE_SUPPORT = ('full', 'partial', 'none', 'N/A')


class ModuleCall(Exception):
    """Stops a module's main() at AnsibleModule(), with what it was given."""

    def __init__(self, kwargs):
        super(ModuleCall, self).__init__('AnsibleModule called')
        self.kwargs = kwargs


def module_call(main):
    """The keyword arguments main() gives AnsibleModule (the declared arguments and their rules)."""
    original = basic.AnsibleModule.__init__

    def capture(self, *args, **kwargs):
        if args:
            kwargs['argument_spec'] = args[0]
        raise ModuleCall(kwargs)

    basic.AnsibleModule.__init__ = capture
    try:
        main()
    except ModuleCall as call:
        return call.kwargs
    finally:
        basic.AnsibleModule.__init__ = original
    raise AssertionError('main() never made its AnsibleModule')


def ansible_doc(name):
    command = os.path.join(os.path.dirname(sys.executable), 'ansible-doc')
    if not os.access(command, os.X_OK):
        command = 'ansible-doc'
    with tempfile.TemporaryDirectory() as home:
        return subprocess.run([command, '-j', 'zorv.readers.' + name], capture_output=True, text=True, check=False,
                              env=dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_HOME=home,
                                       ANSIBLE_LOCAL_TEMP=os.path.join(home, 'tmp')))


class Documentation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.docs = {}
        for name in dict(MODULES):
            run = ansible_doc(name)
            cls.docs[name] = (run.returncode, run.stderr, run.stdout)

    def doc(self, name):
        rc, stderr, stdout = self.docs[name]
        self.assertEqual(rc, 0, stderr)
        self.assertNotIn('WARNING', stderr)
        return json.loads(stdout)['zorv.readers.' + name]

    def test_each_option_is_documented_as_the_module_takes_it(self):
        for name, module in MODULES:
            with self.subTest(name):
                documented = self.doc(name)['doc']['options']
                call = module_call(module.main)
                accepted = call['argument_spec']
                self.assertEqual(accepted, module.argument_spec())
                self.assertEqual(sorted(documented), sorted(accepted))
                for option, taken in accepted.items():
                    shown = documented[option]
                    self.assertTrue(shown.get('description'), option)
                    self.assertEqual(shown['type'], taken.get('type', 'str'), option)
                    self.assertEqual(shown.get('default'), taken.get('default'), option)
                    self.assertEqual(bool(shown.get('required')), bool(taken.get('required')), option)
                    self.assertFalse(taken.get('required') and 'default' in taken, option)
                    self.assertEqual(shown.get('elements'), taken.get('elements'), option)
                    self.assertEqual(taken.get('type') == 'list', 'elements' in taken, option)
                    self.assertEqual(shown.get('choices'), taken.get('choices'), option)
                    self.assertEqual(sorted(shown.get('aliases', [])), sorted(taken.get('aliases', [])), option)
                    if SECRET_NAME.search(option):
                        # A name that looks like a secret says whether its value is one.
                        self.assertIn('no_log', taken, option)
                for rule in ('mutually_exclusive', 'required_one_of', 'required_together'):
                    for group in call.get(rule) or []:
                        self.assertLessEqual(set(group), set(accepted), rule)

    def test_attributes_authors_and_license_as_the_collection_guidelines_ask(self):
        for name, module in MODULES:
            with self.subTest(name):
                doc = self.doc(name)['doc']
                self.assertEqual(doc['module'], name)
                self.assertTrue(doc['short_description'])
                self.assertTrue(doc['description'])
                self.assertTrue(doc['author'])
                for author in doc['author']:
                    self.assertRegex(author, AUTHOR)
                attributes = doc.get('attributes') or {}
                self.assertLessEqual({'check_mode', 'diff_mode', 'facts'}, set(attributes))
                for attribute, described in attributes.items():
                    self.assertIn(described.get('support'), ATTRIBUTE_SUPPORT, attribute)
                    self.assertTrue(described.get('description'), attribute)
                check_mode = module_call(module.main).get('supports_check_mode', False)
                self.assertEqual(attributes['check_mode']['support'] != 'none', check_mode)
                with open(module.__file__) as source:
                    header = ''.join(source.readlines()[:20])
                self.assertIn('GNU General Public License', header)
                self.assertIn('v3.0', header)
        with open(os.path.join(COLLECTION, 'COPYING')) as licence:
            self.assertIn('GNU GENERAL PUBLIC LICENSE\n                       Version 3', licence.read())
        with open(os.path.join(COLLECTION, 'galaxy.yml')) as galaxy:
            meta = yaml.safe_load(galaxy)
        self.assertEqual(meta['license'], ['GPL-3.0-or-later'])
        for author in meta['authors']:
            self.assertRegex(author, AUTHOR)
        with open(os.path.join(COLLECTION, 'meta', 'runtime.yml')) as runtime:
            self.assertRegex(yaml.safe_load(runtime)['requires_ansible'], r'^>=2\.\d+')

    def test_return_values_have_their_form(self):
        def check(entries, path):
            for key, entry in entries.items():
                where = path + key
                self.assertTrue(entry.get('description'), where)
                self.assertIn(entry.get('type'), RETURN_TYPES, where)
                if path == '':
                    self.assertTrue(entry.get('returned'), where)
                if 'elements' in entry:
                    self.assertEqual(entry['type'], 'list', where)
                if 'contains' in entry:
                    self.assertIn(entry['type'], ('complex', 'dict', 'list'), where)
                    check(entry['contains'], where + '.')

        for name in dict(MODULES):
            with self.subTest(name):
                returned = self.doc(name)['return']
                check(returned, '')
                self.assertIn('readers', returned)
                self.assertNotIn('results', returned)

    def test_the_examples_name_only_options_the_module_takes(self):
        for name, module in MODULES:
            with self.subTest(name):
                examples = yaml.safe_load(self.doc(name)['examples'])
                accepted = set(module.argument_spec())
                used = [task['zorv.readers.' + name] for task in examples if 'zorv.readers.' + name in task]
                self.assertTrue(used)
                for args in used:
                    self.assertLessEqual(set(args), accepted)


if __name__ == '__main__':
    unittest.main()
