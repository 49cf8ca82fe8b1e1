// Testing Library's waits (waitFor, findBy…) scale like every time-out of the tests.
import { configure } from '@testing-library/dom';
import { scaled } from './time';

configure({ asyncUtilTimeout: scaled(1000) });
