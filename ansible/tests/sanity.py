#!/usr/bin/env python3
"""Holds the collection to Ansible's own checks, offline.

    sanity.py [--keep]

Runs from a copy of the collection at an ansible_collections/zorv/readers path, as
ansible-test needs:
  - `ansible-test sanity` with every test that runs offline: those that need packages from
    PyPI in a virtual environment of their own (ansible-test's requirements files name them)
    are left to the next steps;
  - pycodestyle, pylint (with ansible-test's pylint plugins) and ansible-test's yamllint
    wrapper (which also reads the YAML inside the modules), from Debian's packages, with the
    options and configuration files ansible-test gives them.
The documentation's own test (the declared arguments against the documentation, as
validate-modules holds them) is part of the modules' unit tests.
Exit status 0 when every check passes. --keep leaves the copy and names it.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTION = os.path.join(os.path.dirname(HERE), 'ansible_collections', 'zorv', 'readers')


def ansible_test_root(python):
    """ansible-test's own folder, as the Python that runs Ansible finds it."""
    run = subprocess.run([python, '-c', 'import ansible_test, os; print(os.path.dirname(ansible_test.__file__))'],
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        return None
    return run.stdout.strip()


def python_of(program):
    """The Python a program of Ansible's runs with, from its first line."""
    path = shutil.which(program)
    if not path:
        return None
    with open(path) as handle:
        first = handle.readline()
    match = re.match(r'^#!\s*(\S+)(?:\s+(\S+))?', first)
    if not match:
        return None
    if os.path.basename(match.group(1)) == 'env' and match.group(2):
        return shutil.which(match.group(2))
    return match.group(1)


def copy_collection(work):
    root = os.path.join(work, 'ansible_collections', 'zorv', 'readers')
    shutil.copytree(COLLECTION, root, ignore=shutil.ignore_patterns('__pycache__', '*.pyc', 'output', '*.tar.gz'))
    return root


def files_of(root, suffixes, under=''):
    """The collection's files with these suffixes, relative to its root, in order."""
    found = []
    for folder, dirs, names in os.walk(os.path.join(root, under)):
        dirs[:] = sorted(d for d in dirs if d not in ('__pycache__', 'output'))
        for name in sorted(names):
            if name.endswith(suffixes):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def run(cmd, root, env, **more):
    return subprocess.run(cmd, cwd=root, env=env, capture_output=True, text=True, check=False, **more)


def ansible_test_sanity(root, python, sanity_root, env):
    """ansible-test sanity, without the tests whose requirements come from PyPI."""
    listed = run(['ansible-test', 'sanity', '--list-tests'], root, env)
    if listed.returncode != 0:
        return ['ansible-test sanity --list-tests: ' + listed.stdout + listed.stderr]
    # .../ansible_test/_util/controller/sanity -> .../ansible_test/_data/requirements
    requirements = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(sanity_root))), '_data', 'requirements')
    tests = [t for t in listed.stdout.split() if re.match(r'^[a-z0-9-]+$', t)]
    online = [t for t in tests if os.path.exists(os.path.join(requirements, 'sanity.%s.txt' % t))]
    version = run([python, '-c', 'import sys; print("%d.%d" % sys.version_info[:2])'], root, env).stdout.strip()
    cmd = ['ansible-test', 'sanity', '--color', 'no', '--python-interpreter', python, '--python', version]
    for test in online:
        cmd += ['--skip-test', test]
    done = run(cmd, root, env)
    print('ansible-test sanity: %d tests offline (%s left to the next steps)'
          % (len(tests) - len(online), ', '.join(online)))
    if done.returncode != 0:
        return ['ansible-test sanity:\n' + done.stdout + done.stderr]
    # A test that could not run (no virtual environment: Debian's python3-venv) is told as a
    # warning, not a failure; it did not pass.
    skipped = re.findall(r'Skipping sanity test .*', done.stdout + done.stderr)
    if skipped:
        return ['ansible-test sanity did not run every test: ' + '; '.join(sorted(set(skipped)))]
    return []


def pycodestyle(root, python, sanity_root, env):
    with open(os.path.join(sanity_root, 'pep8', 'current-ignore.txt')) as handle:
        ignore = sorted(line.strip() for line in handle if line.strip() and not line.startswith('#'))
    paths = files_of(root, ('.py',))
    done = run([python, '-m', 'pycodestyle', '--max-line-length', '160', '--config', '/dev/null',
                '--ignore', ','.join(ignore)] + paths, root, env)
    print('pycodestyle: %d files' % len(paths))
    if done.returncode != 0 or done.stderr:
        return ['pycodestyle:\n' + done.stdout + done.stderr]
    return []


def pylint(root, python, sanity_root, env, collections):
    """pylint as ansible-test runs it on a collection: its collection configuration, its plugins,
    the collection's name and version."""
    plugin_dir = os.path.join(sanity_root, 'pylint', 'plugins')
    plugins = sorted(os.path.splitext(p)[0] for p in os.listdir(plugin_dir)
                     if p.endswith('.py') and p != '__init__.py')
    rcfile = os.path.join(sanity_root, 'pylint', 'config', 'collection.cfg')
    with open(os.path.join(root, 'galaxy.yml')) as handle:
        version = re.search(r'^version:\s*(\S+)', handle.read(), re.M).group(1)
    pylint_env = dict(env, PYTHONPATH=os.pathsep.join([plugin_dir, collections]),
                      PYLINTHOME=os.path.join(collections, 'pylint-home'))
    for kind, path in (('MODULES', 'plugins/modules'), ('MODULE_UTILS', 'plugins/module_utils'),
                       ('DOC_FRAGMENTS', 'plugins/doc_fragments')):
        pylint_env['ANSIBLE_TEST_%s_PATH' % kind] = os.path.join(root, path) + os.sep
    paths = files_of(root, ('.py',))
    done = run([python, '-m', 'pylint', '--jobs', '0', '--reports', 'n', '--max-line-length', '160',
                '--max-complexity', '20', '--rcfile', rcfile, '--output-format', 'json',
                '--load-plugins', ','.join(plugins + ['pylint.extensions.mccabe']),
                '--collection-name', 'zorv.readers', '--collection-version', version] + paths, root, pylint_env)
    print('pylint: %d files' % len(paths))
    # As ansible-test: anything on stderr, or a status of 32 (a usage error), is a failure too.
    if done.stderr or done.returncode >= 32:
        return ['pylint ended with %d: %s' % (done.returncode, done.stderr)]
    messages = json.loads(done.stdout) if done.stdout.strip() else []
    return ['pylint: %s:%s:%s: %s %s' % (m['path'], m['line'], m['column'], m['symbol'], m['message'])
            for m in messages]


def yamllint(root, python, sanity_root, env):
    """ansible-test's yamllint wrapper: the YAML files, and the documentation inside the
    modules and documentation fragments (with their own configurations)."""
    paths = files_of(root, ('.yml', '.yaml'))
    paths += files_of(root, ('.py',), 'plugins/modules') + files_of(root, ('.py',), 'plugins/doc_fragments')
    paths = [p for p in paths if os.path.basename(p) != '__init__.py']
    done = run([python, os.path.join(sanity_root, 'yamllint', 'yamllinter.py')], root, env, input='\n'.join(paths))
    print('yamllint: %d files' % len(paths))
    if done.stderr or done.returncode != 0:
        return ['yamllint ended with %d: %s' % (done.returncode, done.stderr)]
    return ['yamllint: %s:%s:%s: %s %s' % (m['path'], m['line'], m['column'], m['code'], m['message'])
            for m in json.loads(done.stdout)['messages']]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--keep', action='store_true', help='keep the copy of the collection')
    options = parser.parse_args()

    python = python_of('ansible-test')
    sanity_root = ansible_test_root(python) if python else None
    if not sanity_root:
        print('FAIL: ansible-test not found (apt-get install ansible-core)')
        return 1
    sanity_root = os.path.join(sanity_root, '_util', 'controller', 'sanity')

    work = tempfile.mkdtemp(prefix='zv-sanity-')
    # ansible-test keeps its virtual environments under the home folder: the run's own.
    env = dict(os.environ, HOME=os.path.join(work, 'home'), ANSIBLE_HOME=os.path.join(work, 'home', '.ansible'),
               LC_ALL='C.UTF-8', PYTHONDONTWRITEBYTECODE='1')
    os.makedirs(env['HOME'])
    try:
        root = copy_collection(work)
        failures = []
        failures += ansible_test_sanity(root, python, sanity_root, env)
        failures += pycodestyle(root, python, sanity_root, env)
        failures += pylint(root, python, sanity_root, env, work)
        failures += yamllint(root, python, sanity_root, env)
        for failure in failures:
            print('FAIL: ' + failure)
        if failures:
            return 1
        print('sanity: the collection passes ansible-test sanity (offline), pycodestyle, pylint and yamllint')
        return 0
    finally:
        if options.keep:
            print('copy of the collection: ' + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
