import { bitIdentityTests, crsBitTests, unreducedTests } from "./bits.js";

bitIdentityTests(false);
unreducedTests(false);
crsBitTests(false);
