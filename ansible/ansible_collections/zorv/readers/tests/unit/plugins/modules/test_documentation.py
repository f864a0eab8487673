import json
import os
import subprocess
import sys
import tempfile
import unittest

from module_runner import HERE

from ansible_collections.zorv.readers.plugins.modules import firmware_update, reader_info

COLLECTIONS = os.path.abspath(os.path.join(HERE, *(['..'] * 7)))


class Documentation(unittest.TestCase):
    def test_ansible_doc_shows_each_option_as_the_module_takes_it(self):
        ansible_doc = os.path.join(os.path.dirname(sys.executable), 'ansible-doc')
        if not os.access(ansible_doc, os.X_OK):
            ansible_doc = 'ansible-doc'
        for name, module in (('firmware_update', firmware_update), ('reader_info', reader_info)):
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as home:
                    run = subprocess.run([ansible_doc, '-j', 'zorv.readers.' + name], capture_output=True, text=True,
                                         env=dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_HOME=home,
                                                  ANSIBLE_LOCAL_TEMP=os.path.join(home, 'tmp')))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertNotIn('WARNING', run.stderr)
                doc = json.loads(run.stdout)['zorv.readers.' + name]
                self.assertTrue(doc['doc']['short_description'])
                self.assertTrue(doc['examples'].strip())
                documented = doc['doc']['options']
                accepted = module.argument_spec()
                self.assertEqual(sorted(documented), sorted(accepted))
                for option, taken in accepted.items():
                    shown = documented[option]
                    self.assertEqual(shown['type'], taken['type'], option)
                    self.assertEqual(shown.get('default'), taken.get('default'), option)
                    self.assertEqual(bool(shown.get('required')), bool(taken.get('required')), option)
                    self.assertEqual(shown.get('elements'), taken.get('elements'), option)


if __name__ == '__main__':
    unittest.main()
