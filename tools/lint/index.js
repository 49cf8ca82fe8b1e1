// The linter's packages for the project's eslint.config.js. They are
// installed here, apart from the project's own (see package.json beside).
export { defineConfig } from 'eslint/config';
export { default as js } from '@eslint/js';
export { default as reactHooks } from 'eslint-plugin-react-hooks';
export { default as tseslint } from 'typescript-eslint';
